#include "calibration/eeprom_readout.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "common/decimal_text.h"
#include "common/gm_commands.h"

namespace gm {
namespace {

constexpr std::size_t kAddressPosition = 6;
constexpr std::size_t kValueDigits = 3;

// One EEPROM_READ of the address already in the command.
std::optional<std::uint8_t> read_byte_once(EepromReader& reader) {
  std::optional<std::string_view> reply = reader.link.setup(reader.command.EEPROM_READ);
  if (!reply || reply->size() <= kEepromValuePosition) return std::nullopt;
  if ((*reply)[kEepromValuePosition] == kEepromRefused) return std::nullopt;
  return static_cast<std::uint8_t>(
      leading_integer(reply->substr(kEepromValuePosition, kValueDigits)));
}

// Puts `address` (modulo 1000) and "000" into EEPROM_READ.
void set_address(EepromReadoutState& state, std::uint16_t address) {
  int_to_ASCII(state, address);
  // Only the hundreds, tens and units travel: the address modulo 1000.
  std::memcpy(state.EEPROM_READ + kAddressPosition, state.ascii_buf + 2, 3);
  std::memcpy(state.EEPROM_READ + kEepromValuePosition, "000", 3);
}

// What identifies a read: command, channel, EEPROM and address.
std::string read_of(const EepromReadoutState& state) {
  return std::string(state.EEPROM_READ, kEepromValuePosition);
}

// Readings kept ahead are for the next few addresses of the same EEPROM:
// any other is dropped, as it will not be asked for soon.
void keep_only_ahead_of(EepromReader& reader, std::uint16_t address) {
  auto& ahead = reader.verify->state.ahead;
  for (auto it = ahead.begin(); it != ahead.end();) {
    bool near = false;
    for (int k = 1; k <= kSpacing; ++k) {
      set_address(reader.command, static_cast<std::uint16_t>(address + k));
      near = near || it->first == read_of(reader.command);
    }
    it = near ? std::next(it) : ahead.erase(it);
  }
  set_address(reader.command, address);
}

// The byte at `address` by the verified rule. Between two of its readings
// go readings of the next kSpacing addresses in turn, kept for when those
// are read; a reading ahead that would come too soon after the last one of
// its own address still spaces, but is not kept.
std::optional<std::uint8_t> read_byte_verified(EepromReader& reader, std::uint16_t address) {
  VerifyRun& run = *reader.verify;
  ValueReadings readings;
  readings.read = read_of(reader.command);
  if (auto it = run.state.ahead.find(readings.read); it != run.state.ahead.end()) {
    readings = std::move(it->second);
    run.state.ahead.erase(it);
  }
  keep_only_ahead_of(reader, address);
  int next_ahead = 0;
  auto once = [&] {
    set_address(reader.command, address);
    return read_byte_once(reader);
  };
  auto separate = [&] {
    set_address(reader.command, static_cast<std::uint16_t>(address + 1 + next_ahead));
    next_ahead = (next_ahead + 1) % kSpacing;
    ValueReadings& ahead = run.state.ahead[read_of(reader.command)];
    ahead.read = read_of(reader.command);
    const bool keep = spaced(run, ahead);
    // A refused or failed reading ahead costs nothing but its time.
    std::optional<std::uint8_t> byte = read_byte_once(reader);
    if (byte && keep) add_reading(run, ahead, *byte);
  };
  std::optional<std::uint8_t> byte = read_verified(run, std::move(readings), once, separate);
  set_address(reader.command, address);
  return byte;
}

}  // namespace

void int_to_ASCII(EepromReadoutState& state, std::uint16_t value) {
  for (int place = 4; place >= 0; --place) {
    state.ascii_buf[place] = static_cast<char>('0' + value % 10);
    value = static_cast<std::uint16_t>(value / 10);
  }
  state.ascii_buf[5] = '\0';
}

std::optional<std::uint8_t> read_eeprom_byte_again(EepromReader& reader, const std::string& read) {
  std::memcpy(reader.command.EEPROM_READ, read.data(), kEepromValuePosition);
  std::memcpy(reader.command.EEPROM_READ + kEepromValuePosition, "000", 3);
  return read_byte_once(reader);
}

std::optional<std::uint8_t> read_eeprom_byte(EepromReader& reader, std::uint16_t address) {
  set_address(reader.command, address);
  std::optional<std::uint8_t> byte =
      reader.verify ? read_byte_verified(reader, address) : read_byte_once(reader);
  if (byte && reader.byte_taken) reader.byte_taken();
  return byte;
}

std::optional<float> read_eeprom_float(EepromReader& reader, std::int16_t address) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    std::optional<std::uint8_t> byte =
        read_eeprom_byte(reader, static_cast<std::uint16_t>(address + i));
    if (!byte) return std::nullopt;
    bits |= std::uint32_t{*byte} << (8 * i);
  }
  return std::bit_cast<float>(bits);
}

std::optional<std::uint16_t> read_eeprom_int(EepromReader& reader, std::int16_t address) {
  std::optional<std::uint8_t> b0 = read_eeprom_byte(reader, static_cast<std::uint16_t>(address));
  if (!b0) return std::nullopt;
  std::optional<std::uint8_t> b1 =
      read_eeprom_byte(reader, static_cast<std::uint16_t>(address + 1));
  if (!b1) return std::nullopt;
  return static_cast<std::uint16_t>(*b0 + 256u * *b1);
}

}  // namespace gm
