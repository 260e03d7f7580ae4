// Reading the meter and probe EEPROMs one byte per EEPROM_READ exchange,
// through an EepromLink (eeprom_link.h).
//
// The caller sets position 4 (channel digit) and position 5 ('1' meter
// EEPROM, '0' probe EEPROM) of EEPROM_READ first; the readers write the
// address (positions 6-8, the address modulo 1000) and "000" (9-11) before
// every exchange. Values are little-endian: a float is four bytes of an
// IEEE 754 single, an integer two bytes, b0 + 256 * b1.
//
// A byte fails when the link accepts no reply, when the meter refuses the
// read ('E' at reply position 9), or, verified, when its readings reach no
// agreement (verified_reading.h). A float or an integer fails at its first
// failed byte, and no further byte is asked for. What a failure means is
// the caller's: caldump stops the run (caldump/eeprom_readout.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "calibration/eeprom_link.h"
#include "calibration/verified_reading.h"

namespace gm {

inline constexpr int kEepromCommandLength = 12;

struct EepromReadoutState {
  char EEPROM_READ[kEepromCommandLength + 1] = "$*ER10000000";
  char ascii_buf[20] = {};  // int_to_ASCII's five digits and NUL
};

// What the readers read with: the command they fill in, the link they ask
// through and, for verified reading, the run's rule.
struct EepromReader {
  EepromReadoutState& command;
  EepromLink& link;
  std::optional<VerifyRun> verify;   // none: each byte is read once
  std::function<void()> byte_taken;  // if set, called once for each byte read
};

// Writes the five decimal digits of `value` (leading zeros kept) and a NUL
// into ascii_buf: 146 gives "00146".
void int_to_ASCII(EepromReadoutState& state, std::uint16_t value);

// One byte for `address` (sent modulo 1000), or nullopt when it failed.
// The byte is the decimal number at reply positions 9-11 (000 to 255: the
// link accepts no other).
std::optional<std::uint8_t> read_eeprom_byte(EepromReader& reader, std::uint16_t address);

// One reading, unverified, of the byte that `read` (positions 0-8 of an
// EEPROM_READ: channel, EEPROM and address) names, for the verified rule's
// recheck; nullopt when it failed. EEPROM_READ is left naming that byte.
std::optional<std::uint8_t> read_eeprom_byte_again(EepromReader& reader, const std::string& read);

// The single-precision float in the four bytes from `address` on.
std::optional<float> read_eeprom_float(EepromReader& reader, std::int16_t address);

// The unsigned 16-bit integer in the two bytes from `address` on.
std::optional<std::uint16_t> read_eeprom_int(EepromReader& reader, std::int16_t address);

}  // namespace gm
