#include "platform/bios_parameter.h"

#include <array>

namespace gm {

LineFormat bios_line_format(std::uint8_t parameter) {
  static constexpr std::array<int, 8> kBaud = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
  // Parity 10 is "none" too: the BIOS copies these bits into the line
  // control register, where parity enable (bit 3) is clear for it.
  static constexpr std::array<Parity, 4> kParity = {Parity::kNone, Parity::kOdd, Parity::kNone,
                                                    Parity::kEven};
  LineFormat format;
  format.baud = kBaud[parameter >> 5];
  format.parity = kParity[(parameter >> 3) & 0x03];
  format.stop_bits = (parameter & 0x04) != 0 ? 2 : 1;
  format.data_bits = 5 + (parameter & 0x03);
  return format;
}

}  // namespace gm
