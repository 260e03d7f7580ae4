// The parameter byte of BIOS serial service 0 (initialise port), as the
// PC BIOS reads it:
//   bits 7-5  baud rate: 110, 150, 300, 600, 1200, 2400, 4800, 9600
//   bits 4-3  parity: 00 none, 01 odd, 10 none, 11 even
//   bit  2    stop bits: 0 one, 1 two
//   bits 1-0  data bits: 5, 6, 7, 8
// Every one of the 256 values names a format; 0xE3 is 9600 8N1, 0xDB
// 4800 8E1 and 0xEA 9600 7O1.
#pragma once

#include <cstdint>

#include "platform/line_format.h"

namespace gm {

LineFormat bios_line_format(std::uint8_t parameter);

}  // namespace gm
