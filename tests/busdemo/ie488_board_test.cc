/*
 * Checks how IEEE_488 turns a command number, a device number and a byte count into the board's
 * command text, and how the firmware receives that text and the data buffer through descriptors.
 * The tests call it directly and compare the calls firmware_ recorded with the state left in
 * demo_. The last test scripts error words to show when a call is repeated and when it is also
 * reported.
 */
#include "busdemo/ie488_board.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/busdemo/scripted_busdemo.h"

namespace gm::busdemo {
namespace {

class Ie488BoardTest : public testing::ScriptedBusdemo {};

TEST_F(Ie488BoardTest, ComposesEveryCommandText) {
  // The last number in the brackets is the index of the final byte, so a count of 6 gives 005 and
  // 50 gives 049. Command 2 picks its word by the count: 0 gives TALK, while 1 and -3 give LISTEN.
  const struct {
    std::int8_t command, device, count;
    const char* text;
    // Unsigned, although the count goes in as a signed byte: -3 arrives as 253.
    std::uint8_t io_length;
  } cases[] = {
      {16, 3, 1, "SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300", 1},
      {15, 15, 1, "STATUS 15", 1},
      {12, 15, 1, "REMOTE 15", 1},
      {5, 15, 1, "LOCAL 15", 1},
      {17, 15, 1, "TRIGGER 15", 1},
      {1, 15, 1, "CLEAR 15", 1},
      {6, 15, 1, "LOCKOUT 15", 1},
      {9, 15, 1, "PASCTL 15", 1},
      {10, 15, 1, "PPCONF 15", 1},
      {11, 15, 1, "PPUNCF 15", 1},
      {7, 15, 6, "OUTPUT 15[$%,0,005]", 6},
      {3, 15, 50, "ENTER 15[$%,0,049]", 50},
      {4, 15, 2, "EOI 15[$%,0,001]", 2},
      {7, 15, 0, "OUTPUT 15[$%,0,255]", 0},      // count - 1 modulo 256
      {3, 15, -128, "ENTER 15[$%,0,127]", 128},  // -129 modulo 256
      {2, 15, 0, "CONFIG TALK=15", 0},
      {2, 15, 1, "CONFIG LISTEN=15", 1},
      {2, 15, -3, "CONFIG LISTEN=15", 253},
      {0, 15, 9, "ABORT", 9},  // bare words whatever device and count
      {8, 7, 1, "PARPOL", 1},
      {13, 15, 1, "REQUEST ", 1},
      {14, 15, 1, "RXCTL", 1},
      {15, 115, 1, "STATUS 15", 1},  // only the tens and units digits
      {12, 5, 1, "REMOTE 05", 1},
      {16, 127, 1, "SYSCON MAD=27,CIC=1,NOB=1,BA0=&H300", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    firmware_.calls.clear();
    demo_.IEEE_488(c.command, c.device, c.count);
    // Fatal on mismatch, because the checks below index the first call.
    ASSERT_EQ(firmware_.calls.size(), 1u);
    // The firmware found the text through the descriptor's offset and length.
    EXPECT_EQ(firmware_.calls[0].text, c.text);
    EXPECT_EQ(firmware_.calls[0].io_length, c.io_length);
    EXPECT_EQ(firmware_.calls[0].io_offset, offsetof(BusdemoSegment, GM_IO_buf));
    // The rest of the buffer is cleared: nothing of a longer text before survives.
    const BusdemoState& s = demo_.state();
    // demo_ is shared by the rows, so a short text such as "STATUS 15" follows the long SYSCON one
    // in the same buffer and would expose leftovers.
    for (std::size_t i = s.IEEE_cmd_descr.length(); i < sizeof s.segment.IEEE_cmd_buf; ++i) {
      ASSERT_EQ(s.segment.IEEE_cmd_buf[i], 0) << i;
    }
  }
}

TEST_F(Ie488BoardTest, DescriptorsAreLittleEndianOffsets) {
  demo_.IEEE_488(15, 15, 1);
  const BusdemoState& s = demo_.state();
  // Byte 0 is the text length, 9 for "STATUS 15"; bytes 1 and 2 are the offset, low byte first.
  EXPECT_EQ(s.IEEE_cmd_descr.bytes[0], 9);
  EXPECT_EQ(s.IEEE_cmd_descr.bytes[1] | (s.IEEE_cmd_descr.bytes[2] << 8),
            offsetof(BusdemoSegment, IEEE_cmd_buf));
  EXPECT_EQ(s.GM_IO_descr.bytes[1] | (s.GM_IO_descr.bytes[2] << 8),
            offsetof(BusdemoSegment, GM_IO_buf));
}

TEST_F(Ie488BoardTest, ErrorWordsAreRepeatedAndAllButNotReadyReported) {
  // Four failing calls and a fifth that succeeds. The two 0x0200 words are repeated silently, the
  // other two are printed, and the success leaves IEEE_error at 0.
  firmware_.errors = {
      {"STATUS", 0x0200}, {"STATUS", 0x0200}, {"STATUS", 0x0001}, {"STATUS", 0x00ab}};
  demo_.IEEE_488(15, 15, 1);
  EXPECT_EQ(firmware_.calls.size(), 5u);
  for (const auto& seen : firmware_.calls) EXPECT_EQ(seen.text, "STATUS 15");
  EXPECT_EQ(device_.text,
            "IEEE-488 ERROR - 0001 (See METRABYTE manual)\n"
            "IEEE-488 ERROR - 00ab (See METRABYTE manual)\n");
  EXPECT_EQ(clock_.delays, (std::vector<unsigned>{250, 250}));  // one beep per report
  EXPECT_EQ(demo_.state().IEEE_error, 0);
}

}  // namespace
}  // namespace gm::busdemo
