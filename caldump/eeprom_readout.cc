#include "caldump/eeprom_readout.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "caldump/caldump.h"
#include "caldump/decimal_text.h"
#include "caldump/progress_bar.h"
#include "caldump/screens.h"
#include "caldump/uart_link.h"
#include "caldump/verified_reading.h"
#include "common/gm_commands.h"

namespace gm::caldump {
namespace {

constexpr std::size_t kAddressPosition = 6;
constexpr std::size_t kReplyEnd = 12;

// The byte at `address`, or the immediate stop of a failed read.
std::uint8_t read_or_stop(Caldump& cd, std::uint16_t address) {
  if (std::optional<std::uint8_t> byte = read_eeprom_byte(cd, address)) return *byte;
  cd.ERROR_CODE = 2;
  report_error(cd);
  throw ImmediateStop{2};
}

// One EEPROM_READ of the address already in the command.
std::optional<std::uint8_t> read_byte_once(Caldump& cd) {
  if (GM_setup(cd, cd.EEPROM_READ, 0) != 0) return std::nullopt;
  if (cd.GM_response[kEepromValuePosition] == kEepromRefused) return std::nullopt;
  cd.GM_response[kReplyEnd] = '\0';
  return static_cast<std::uint8_t>(
      leading_integer(std::string_view(cd.GM_response + kEepromValuePosition)));
}

// Puts `address` (modulo 1000) and "000" into EEPROM_READ.
void set_address(Caldump& cd, std::uint16_t address) {
  int_to_ASCII(cd, address);
  // Only the hundreds, tens and units travel: the address modulo 1000.
  std::memcpy(cd.EEPROM_READ + kAddressPosition, cd.ascii_buf + 2, 3);
  std::memcpy(cd.EEPROM_READ + kEepromValuePosition, "000", 3);
}

// What identifies a read: command, channel, EEPROM and address.
std::string read_of(const Caldump& cd) { return std::string(cd.EEPROM_READ, kEepromValuePosition); }

// Readings kept ahead are for the next few addresses of the same EEPROM:
// any other is dropped, as it will not be asked for soon.
void keep_only_ahead_of(Caldump& cd, std::uint16_t address) {
  auto& ahead = cd.verifying.ahead;
  for (auto it = ahead.begin(); it != ahead.end();) {
    bool near = false;
    for (int k = 1; k <= kSpacing; ++k) {
      set_address(cd, static_cast<std::uint16_t>(address + k));
      near = near || it->first == read_of(cd);
    }
    it = near ? std::next(it) : ahead.erase(it);
  }
  set_address(cd, address);
}

// The byte at `address` by the --verify rule. Between two of its readings
// go readings of the next kSpacing addresses in turn, kept for when those
// are read; a reading ahead that would come too soon after the last one of
// its own address still spaces, but is not kept.
std::optional<std::uint8_t> read_byte_verified(Caldump& cd, std::uint16_t address) {
  VerifyState& state = cd.verifying;
  ValueReadings readings;
  readings.read = read_of(cd);
  if (auto it = state.ahead.find(readings.read); it != state.ahead.end()) {
    readings = std::move(it->second);
    state.ahead.erase(it);
  }
  keep_only_ahead_of(cd, address);
  int next_ahead = 0;
  auto once = [&] {
    set_address(cd, address);
    return read_byte_once(cd);
  };
  auto separate = [&] {
    set_address(cd, static_cast<std::uint16_t>(address + 1 + next_ahead));
    next_ahead = (next_ahead + 1) % kSpacing;
    ValueReadings& ahead = state.ahead[read_of(cd)];
    ahead.read = read_of(cd);
    const bool keep = spaced(cd, ahead);
    // A refused or failed reading ahead costs nothing but its time.
    std::optional<std::uint8_t> byte = read_byte_once(cd);
    if (byte && keep) add_reading(cd, ahead, *byte);
  };
  std::optional<std::uint8_t> byte = read_verified(cd, std::move(readings), once, separate);
  set_address(cd, address);
  return byte;
}

}  // namespace

void int_to_ASCII(Caldump& cd, std::uint16_t value) {
  for (int place = 4; place >= 0; --place) {
    cd.ascii_buf[place] = static_cast<char>('0' + value % 10);
    value = static_cast<std::uint16_t>(value / 10);
  }
  cd.ascii_buf[5] = '\0';
}

std::optional<std::uint8_t> read_eeprom_byte_again(Caldump& cd, const std::string& read) {
  std::memcpy(cd.EEPROM_READ, read.data(), kEepromValuePosition);
  std::memcpy(cd.EEPROM_READ + kEepromValuePosition, "000", 3);
  return read_byte_once(cd);
}

std::optional<std::uint8_t> read_eeprom_byte(Caldump& cd, std::uint16_t address) {
  set_address(cd, address);
  std::optional<std::uint8_t> byte =
      cd.verify ? read_byte_verified(cd, address) : read_byte_once(cd);
  if (byte) advance_progress(cd);
  return byte;
}

float read_eeprom_float(Caldump& cd, std::int16_t address) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t byte = read_or_stop(cd, static_cast<std::uint16_t>(address + i));
    bits |= byte << (8 * i);
  }
  return std::bit_cast<float>(bits);
}

std::uint16_t read_eeprom_int(Caldump& cd, std::int16_t address) {
  unsigned b0 = read_or_stop(cd, static_cast<std::uint16_t>(address));
  unsigned b1 = read_or_stop(cd, static_cast<std::uint16_t>(address + 1));
  return static_cast<std::uint16_t>(b0 + 256u * b1);
}

}  // namespace gm::caldump
