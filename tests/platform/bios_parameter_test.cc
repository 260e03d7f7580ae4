#include "platform/bios_parameter.h"

#include "gtest/gtest.h"

namespace gm {
namespace {

// Bytes written out from the BIOS's documented layout of the parameter
// byte (bits 7-5 baud 110, 150, 300, 600, 1200, 2400, 4800, 9600; bits 4-3
// parity 00 none, 01 odd, 10 none, 11 even; bit 2 two stop bits; bits 1-0
// data bits 5 to 8), by hand: every value of every field at least once,
// the documented 0xE3, 0xDB and 0xEA, and the edge bytes 0x00 and 0xFF.
TEST(BiosParameter, DocumentedBytes) {
  const struct {
    std::uint8_t byte;
    LineFormat format;
  } cases[] = {
      {0xE3, {9600, 8, Parity::kNone, 1}},  // 111 00 0 11
      {0xDB, {4800, 8, Parity::kEven, 1}},  // 110 11 0 11
      {0xEA, {9600, 7, Parity::kOdd, 1}},   // 111 01 0 10
      {0x00, {110, 5, Parity::kNone, 1}},   // 000 00 0 00
      {0xFF, {9600, 8, Parity::kEven, 2}},  // 111 11 1 11
      {0x20, {150, 5, Parity::kNone, 1}},   // 001 00 0 00
      {0x41, {300, 6, Parity::kNone, 1}},   // 010 00 0 01
      {0x60, {600, 5, Parity::kNone, 1}},   // 011 00 0 00
      {0x83, {1200, 8, Parity::kNone, 1}},  // 100 00 0 11
      {0xA3, {2400, 8, Parity::kNone, 1}},  // 101 00 0 11
      {0xC3, {4800, 8, Parity::kNone, 1}},  // 110 00 0 11
      {0x08, {110, 5, Parity::kOdd, 1}},    // 000 01 0 00
      {0x10, {110, 5, Parity::kNone, 1}},   // 000 10 0 00: parity 10 is none too
      {0x1F, {110, 8, Parity::kEven, 2}},   // 000 11 1 11
      {0x04, {110, 5, Parity::kNone, 2}},   // 000 00 1 00
      {0xE7, {9600, 8, Parity::kNone, 2}},  // 111 00 1 11
      {0xFB, {9600, 8, Parity::kEven, 1}},  // 111 11 0 11
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.byte});
    EXPECT_EQ(bios_line_format(c.byte), c.format);
  }
}

}  // namespace
}  // namespace gm
