#include "platform/bios_parameter.h"

#include "gtest/gtest.h"

namespace gm {
namespace {

TEST(BiosParameter, KnownBytes) {
  const struct {
    std::uint8_t byte;
    LineFormat format;
  } cases[] = {
      {0xE3, {9600, 8, Parity::kNone, 1}}, {0xDB, {4800, 8, Parity::kEven, 1}},
      {0xEA, {9600, 7, Parity::kOdd, 1}},  {0x00, {110, 5, Parity::kNone, 1}},
      {0xFF, {9600, 8, Parity::kEven, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.byte});
    EXPECT_EQ(bios_line_format(c.byte), c.format);
  }
}

// Every field on its own, in every one of the 256 bytes: a field must not
// leak into its neighbours.
TEST(BiosParameter, EachFieldInEveryByte) {
  const int baud[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
  const Parity parity[4] = {Parity::kNone, Parity::kOdd, Parity::kNone, Parity::kEven};
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const LineFormat f = bios_line_format(static_cast<std::uint8_t>(b));
    EXPECT_EQ(f.baud, baud[b >> 5]);
    EXPECT_EQ(f.parity, parity[(b >> 3) & 3]);
    EXPECT_EQ(f.stop_bits, (b & 4) ? 2 : 1);
    EXPECT_EQ(f.data_bits, 5 + (b & 3));
  }
}

}  // namespace
}  // namespace gm
