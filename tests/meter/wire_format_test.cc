#include "meter/wire_format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/serial_line.h"

namespace gm::meter {
namespace {

const LineFormat k8N1{9600, 8, Parity::kNone, 1};
const LineFormat k7O1{9600, 7, Parity::kOdd, 1};
const LineFormat k8E1{9600, 8, Parity::kEven, 1};

std::vector<WireChar> cross(const LineFormat& sender, const LineFormat& reader,
                            const std::string& bytes) {
  WireDecoder wire(sender, reader);
  for (char c : bytes) wire.send(static_cast<std::uint8_t>(c));
  wire.idle();
  return wire.take();
}

TEST(WireFormat, SameFramingAtTheSameRateReadsClean) {
  for (const LineFormat& f : {k8N1, k7O1, k8E1, LineFormat{300, 8, Parity::kNone, 2}}) {
    auto got = cross(f, f, "\x1bTEST\r\xff");
    ASSERT_EQ(got.size(), 7u);
    std::string text;
    for (const WireChar& c : got) {
      EXPECT_EQ(c.errors, 0);
      text += static_cast<char>(c.value);
    }
    std::string expected = "\x1bTEST\r\xff";
    if (f.data_bits == 7) expected.back() = '\x7f';
    EXPECT_EQ(text, expected);
  }
}

TEST(WireFormat, SevenOddReadAsEightNoneCarriesTheParityBit) {
  // 'T' = 0x54 has three ones: odd parity adds a 0; 'E' = 0x45 has three: 0;
  // ESC = 0x1B has four: the parity bit 1 shows as bit 7.
  auto got = cross(k7O1, k8N1, "\x1bTE");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].value, 0x9B);
  EXPECT_EQ(got[1].value, 0x54);
  EXPECT_EQ(got[2].value, 0x45);
  for (const WireChar& c : got) EXPECT_EQ(c.errors, 0);
}

TEST(WireFormat, MissingParityBitBackToBackIsAFramingError) {
  // The reader takes the sender's stop bit as parity and the next start
  // bit as its stop bit.
  auto got = cross(k8N1, k8E1, "TEST");
  ASSERT_FALSE(got.empty());
  EXPECT_NE(got[0].errors & kLsrFraming, 0);
}

TEST(WireFormat, WrongRateGivesGarbage) {
  auto got = cross(k8N1, LineFormat{4800, 8, Parity::kNone, 1}, "\x1bTEST\r");
  std::string text;
  int errors = 0;
  for (const WireChar& c : got) {
    text += static_cast<char>(c.value);
    errors += (c.errors & kLsrFraming) != 0;
  }
  EXPECT_NE(text, "\x1bTEST\r");
  EXPECT_LT(got.size(), 7u);  // half the rate: at most about half the characters
  // A receiver at the wrong rate samples a data bit where it wants the stop
  // bit: some of what it reads are framing errors.
  EXPECT_GT(errors, 0);
  auto fast = cross(LineFormat{4800, 8, Parity::kNone, 1}, k8N1, "TEST");
  EXPECT_GT(fast.size(), 4u);  // each slow character looks like more than one
  int fast_errors = 0;
  for (const WireChar& c : fast) fast_errors += (c.errors & kLsrFraming) != 0;
  EXPECT_GT(fast_errors, 0);
}

TEST(WireFormat, CharacterTimes) {
  EXPECT_EQ(character_time_ns(k8N1), 1'041'666);
  EXPECT_EQ(character_time_ns(k7O1), 1'041'666);
  EXPECT_EQ(character_time_ns(k8E1), 1'145'833);
}

}  // namespace
}  // namespace gm::meter
