#include "caldump/eeprom_readout.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "caldump/agreed_reading.h"
#include "caldump/caldump.h"
#include "caldump/decimal_text.h"
#include "caldump/progress_bar.h"
#include "caldump/screens.h"
#include "caldump/uart_link.h"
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

}  // namespace

void int_to_ASCII(Caldump& cd, std::uint16_t value) {
  for (int place = 4; place >= 0; --place) {
    cd.ascii_buf[place] = static_cast<char>('0' + value % 10);
    value = static_cast<std::uint16_t>(value / 10);
  }
  cd.ascii_buf[5] = '\0';
}

std::optional<std::uint8_t> read_eeprom_byte(Caldump& cd, std::uint16_t address) {
  int_to_ASCII(cd, address);
  // Only the hundreds, tens and units travel: the address modulo 1000.
  std::memcpy(cd.EEPROM_READ + kAddressPosition, cd.ascii_buf + 2, 3);
  std::memcpy(cd.EEPROM_READ + kEepromValuePosition, "000", 3);
  std::optional<std::uint8_t> byte =
      cd.verify ? read_until_agreed<std::uint8_t>([&] { return read_byte_once(cd); })
                : read_byte_once(cd);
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
