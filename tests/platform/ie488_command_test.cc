/*
 * Checks the parser that turns IEEE-488 command texts into an operation, a device address and a
 * transfer count. One table holds texts it must accept with the fields expected from each, the
 * other holds near misses for which it must return nothing. The parser needs no controller or
 * board, so each text stands alone.
 */
#include "platform/ie488_command.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

TEST(Ie488Command, ParsesTheTextsTheProgramComposes) {
  const struct {
    const char* text;
    Ie488Op op;
    // -1 where the text names no device.
    int device;
    // The last number in the brackets is the index of the final byte, so the count is one more:
    // 005 gives 6 and 255 gives 256. Texts without brackets give 0.
    int transfer;
  } cases[] = {
      {"SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300", Ie488Op::kSyscon, -1, 0},
      {"STATUS 15", Ie488Op::kStatus, 15, 0},
      {"REMOTE 15", Ie488Op::kRemote, 15, 0},
      {"LOCAL 05", Ie488Op::kLocal, 5, 0},
      {"TRIGGER 15", Ie488Op::kTrigger, 15, 0},
      {"OUTPUT 15[$%,0,005]", Ie488Op::kOutput, 15, 6},
      {"OUTPUT 15[$%,0,255]", Ie488Op::kOutput, 15, 256},
      {"ENTER 15[$%,0,049]", Ie488Op::kEnter, 15, 50},
      {"EOI 7[$%,0,000]", Ie488Op::kEoi, 7, 1},
      {"CONFIG TALK=15", Ie488Op::kConfig, 15, 0},
      {"ABORT", Ie488Op::kAbort, -1, 0},
      {"REQUEST ", Ie488Op::kRequest, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Ie488Command> command = parse_ie488_command(c.text);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->op, c.op);
    EXPECT_EQ(command->device, c.device);
    EXPECT_EQ(command->transfer, c.transfer);
  }
  // The address is read as decimal and the &H prefix marks hexadecimal, so &H300 is 0x300.
  std::optional<Ie488Command> syscon = parse_ie488_command("SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300");
  EXPECT_EQ(syscon->my_address, 3);
  EXPECT_EQ(syscon->io_base, 0x300);
  EXPECT_FALSE(parse_ie488_command("CONFIG LISTEN=15")->talk);
}

// Spacing is exact: "REQUEST " needs its trailing space and "ABORT" must not have one. The final
// index needs three digits and stops at 255.
TEST(Ie488Command, RefusesWhatTheBoardWouldNot) {
  for (const char* text : {"",
                           "STATUS",
                           "STATUS ",
                           "STATUS 1X",
                           "STATUS 31",
                           "STATUS 150",
                           "STATUS 15 ",
                           "status 15",
                           "REQUEST",
                           "ABORT ",
                           "PARPOL 15",
                           "OUTPUT 15",
                           "OUTPUT 15[$%,0,05]",
                           "OUTPUT 15[$%,0,256]",
                           "OUTPUT 15[$%,0,005",
                           "ENTER 15[$%,1,049]",
                           "SYSCON MAD=03,CIC=2",
                           "SYSCON MAD=03,XYZ=1",
                           "SYSCON MAD=03,",
                           "CONFIG 15",
                           "HELLO 15"}) {
    EXPECT_FALSE(parse_ie488_command(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace gm
