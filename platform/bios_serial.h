// The PC BIOS serial services (INT 14h) as a program sees them.
//
// One call per service, as the BIOS interrupt takes them: AH = service,
// AL = argument, DX = port index 0 to 3 (COM1 to COM4). The result is AX
// as the BIOS leaves it:
//   service 0 (initialise, AL = parameter byte): AH line status, AL modem status
//   service 1 (send, AL = character): AH line status, bit 7 set on time-out
//   service 2 (receive): AL the character, AH line status (bit 7 on time-out)
//   service 3 (status): AH line status, AL modem status
// An unknown service number returns 0 and does nothing; a port index
// without a UART returns 0x8000 (time-out), as the PC BIOS does for a port
// it has no address for.
#pragma once

#include <cstdint>

namespace gm {

class BiosSerial {
 public:
  virtual ~BiosSerial() = default;
  virtual std::uint16_t int14(std::uint8_t service, std::uint16_t port, std::uint8_t al) = 0;
};

// Service numbers, by the names the BIOS listings give them.
inline constexpr std::uint8_t kBiosComInit = 0;
inline constexpr std::uint8_t kBiosComSend = 1;
inline constexpr std::uint8_t kBiosComReceive = 2;
inline constexpr std::uint8_t kBiosComStatus = 3;

}  // namespace gm
