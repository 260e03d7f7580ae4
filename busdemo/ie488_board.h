// The IE-488 board as busdemo drives it: its hardware setup, the command
// words, the argument fragments and the command indexes.
//
// The routines that use them (IEEE_488, unsigned_byte_to_ASCII,
// report_error) are members of Busdemo, defined in ie488_board.cc.
#pragma once

#include <cstdint>

namespace gm::busdemo {

// METRABYTE HARDWARE SETUP
//
// The card as the program expects it, and as its second help screen tells
// the reader: firmware ROM at memory address C0000 hex, I/O base address
// 300 hex, DMA channel 3, interrupt 5. A card set up otherwise (by its
// switches and jumpers, see its user's manual) needs these changed to
// match. The board setup list of the SYSCON text is built from the I/O
// base; the DMA channel and the interrupt go into no text that the
// program sends.
//
// The firmware entry C000:0000 as a far address (segment in the upper
// half). The firmware stand-in is reached through Ie488Firmware instead;
// the address stays to show where the card's ROM is.
inline constexpr std::uint32_t IEEE_rom_seg = 0xC0000000;
inline constexpr std::uint16_t kIe488IoBase = 0x300;
inline constexpr int kIe488DmaChannel = 3;
inline constexpr int kIe488Interrupt = 5;

// The command words (command_string) and argument fragments
// (syscon_string) are the board's tables in ie488_board.cc.

// Command indexes into command_string.
inline constexpr std::int8_t kIeeeAbort = 0;
inline constexpr std::int8_t kIeeeConfig = 2;
inline constexpr std::int8_t kIeeeEnter = 3;
inline constexpr std::int8_t kIeeeEoi = 4;
inline constexpr std::int8_t kIeeeLocal = 5;
inline constexpr std::int8_t kIeeeOutput = 7;
inline constexpr std::int8_t kIeeeParpol = 8;
inline constexpr std::int8_t kIeeeRemote = 12;
inline constexpr std::int8_t kIeeeRequest = 13;
inline constexpr std::int8_t kIeeeRxctl = 14;
inline constexpr std::int8_t kIeeeStatus = 15;
inline constexpr std::int8_t kIeeeSyscon = 16;
inline constexpr std::int8_t kIeeeTrigger = 17;

// Position in the SYSCON text of the two digits behind "MAD=".
inline constexpr std::size_t kSysconAddressPosition = 11;

}  // namespace gm::busdemo
