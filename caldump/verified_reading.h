// --verify: every EEPROM byte and channel status read until enough
// readings agree, since nothing in a reply shows a digit changed on the
// wire.
//
// The rule follows the line:
// - Two readings of one value are never taken one right after the other:
//   another exchange lies between them, so damage that repeats on
//   consecutive replies (a noise burst, an adapter that garbles one bit
//   pattern) cannot make them agree. For an EEPROM byte that exchange is a
//   reading of the next address, kept and used when that address comes,
//   so a clean line costs about two exchanges a byte; for a channel status
//   it is a TEST.
// - A value is taken once `readings_needed()` readings give it and no
//   other value has as many: 2 while the run has seen no damage (no
//   refused attempt, no reading that disagreed), 3 while under 2 % of its
//   attempts were damaged, 4 beyond that.
// - A value not taken after 2 x needed - 1 readings cannot be trusted: the
//   run gives up with error 2, and standard error gets "the line is too
//   noisy: N of M bytes disagreed; check the cable" (too_noisy_line()).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gm::caldump {

struct Caldump;

// What --verify has seen in this run, and the readings kept for the next
// EEPROM address.
struct VerifyState {
  std::uint32_t values = 0;              // values read, the one being read included
  std::uint32_t values_disagreed = 0;    // of them, those whose readings disagreed
  std::uint32_t readings_disagreed = 0;  // readings that gave another value than the one taken
  std::string ahead_read;                // the EEPROM_READ (positions 0-8) of `ahead`
  std::vector<std::uint8_t> ahead;       // readings of it taken between others
  std::string last_read;                 // positions 0-8 of the last EEPROM_READ sent
  bool too_noisy = false;                // a value could not be agreed on
};

// Readings that must agree, for what the run has seen so far plus
// `pending` disagreeing readings of the value being read.
int readings_needed(const Caldump& cd, std::uint32_t pending = 0);

// Reads one value by the rule above. `readings` are readings already taken
// (kept from an earlier separator), `adjacent` tells whether the last
// exchange on the line was a reading of this value; `read_once` takes one
// reading (nullopt: the exchange failed or the meter refused), `separate`
// makes the exchange that goes between two readings. The agreed value, or
// nullopt: a reading failed (too_noisy stays false), or no value could be
// agreed on (too_noisy set).
std::optional<std::uint8_t> read_verified(
    Caldump& cd, std::vector<std::uint8_t> readings, bool adjacent,
    const std::function<std::optional<std::uint8_t>()>& read_once,
    const std::function<void()>& separate);

// "the line is too noisy: 3 of 212 bytes disagreed; check the cable"
std::string too_noisy_line(const VerifyState& state);

}  // namespace gm::caldump
