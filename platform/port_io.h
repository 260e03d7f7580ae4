// The PC's I/O port space as a program sees it: one byte in, one byte out.
//
// A real run backs it with the virtual 8250 UARTs of the four COM ports
// (PcPortSpace), a unit test with a scripted line. A port with nothing
// behind it reads 0xFF and ignores writes, as an absent UART does on the
// ISA bus.
#pragma once

#include <cstdint>

namespace gm {

class PortIo {
 public:
  virtual ~PortIo() = default;
  // Reads one byte from `port`. Never fails: an unknown port reads 0xFF.
  virtual std::uint8_t in(std::uint16_t port) = 0;
  // Writes one byte to `port`. Writes to an unknown port are ignored.
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

}  // namespace gm
