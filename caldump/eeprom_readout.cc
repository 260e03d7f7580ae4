/*
 * Binds the shared calibration readers to one run: each call builds a fresh EepromReader around
 * cd, so state lasts between calls only in cd. Byte readers hand a failure back as nullopt; the
 * float and integer readers throw instead.
 */
#include "caldump/eeprom_readout.h"

#include "caldump/caldump.h"
#include "caldump/progress_bar.h"
#include "caldump/screens.h"
#include "caldump/uart_link.h"
#include "common/cli/exit_status.h"

namespace gm::caldump {

std::optional<std::string_view> UartEepromLink::setup(const char* command) {
  if (GM_setup(cd_, command, 0) != 0) return std::nullopt;
  // Points into GM_response without copying, so use it before the next exchange changes that
  // buffer.
  return std::string_view(cd_.GM_response, cd_.inlen);
}

std::uint32_t UartEepromLink::exchanges() const { return cd_.attempts; }

VerifyRun verify_run(Caldump& cd) { return {cd.verifying, cd.verify_lead, cd.eeprom_link}; }

EepromReader eeprom_reader(Caldump& cd) {
  // The callback captures cd by reference, so the reader must not outlive it.
  EepromReader reader{cd, cd.eeprom_link, std::nullopt, [&cd] { advance_progress(cd); }};
  if (cd.verify) reader.verify.emplace(verify_run(cd));
  return reader;
}

void stop_for_failed_read(Caldump& cd) {
  // Stored first, since report_error() is handed only cd.
  cd.ERROR_CODE = kExitNotAnswering;
  report_error(cd);
  throw ImmediateStop{kExitNotAnswering};
}

// Without gm:: this would call itself endlessly.
void int_to_ASCII(Caldump& cd, std::uint16_t value) { gm::int_to_ASCII(cd, value); }

std::optional<std::uint8_t> read_eeprom_byte_again(Caldump& cd, const std::string& read) {
  EepromReader reader = eeprom_reader(cd);
  return gm::read_eeprom_byte_again(reader, read);
}

std::optional<std::uint8_t> read_eeprom_byte(Caldump& cd, std::uint16_t address) {
  EepromReader reader = eeprom_reader(cd);
  return gm::read_eeprom_byte(reader, address);
}

float read_eeprom_float(Caldump& cd, std::int16_t address) {
  EepromReader reader = eeprom_reader(cd);
  if (std::optional<float> value = gm::read_eeprom_float(reader, address)) return *value;
  // Never returns, so no value is needed after it.
  stop_for_failed_read(cd);
}

std::uint16_t read_eeprom_int(Caldump& cd, std::int16_t address) {
  EepromReader reader = eeprom_reader(cd);
  if (std::optional<std::uint16_t> value = gm::read_eeprom_int(reader, address)) return *value;
  stop_for_failed_read(cd);
}

}  // namespace gm::caldump
