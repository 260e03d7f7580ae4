// caldump's EEPROM readers: the shared readers (calibration/) over
// GM_setup, with --verify's rule when it is set and the progress bar
// advanced once for each byte read.
//
// The caller sets position 4 (channel digit) and position 5 ('1' meter
// EEPROM, '0' probe EEPROM) of EEPROM_READ first (calibration/
// eeprom_readout.h gives the command's layout and the byte order).
//
// read_eeprom_float() and read_eeprom_int() return only on success. A byte
// that fails (no accepted reply in 10 exchanges, 'E' at reply position 9,
// or with --verify no agreement, verified_reading.h) stops the run on the spot: error 2 is reported
// and ImmediateStop is thrown, to end the program with exit status 2 without writing a report; the
// run's end still sends NOTEST once and restores the cursor (run_sequence.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calibration/eeprom_link.h"
#include "calibration/eeprom_readout.h"
#include "calibration/verified_reading.h"

namespace gm::caldump {

struct Caldump;

// Thrown by the readers to end the program at once with `exit_status`.
struct ImmediateStop {
  int exit_status;
};

// GM_setup (compare 0) as the readers' link: the accepted reply is
// GM_response, the exchanges are GM_attempt's count, `attempts`.
class UartEepromLink : public EepromLink {
 public:
  explicit UartEepromLink(Caldump& cd) : cd_(cd) {}
  std::optional<std::string_view> setup(const char* command) override;
  std::uint32_t exchanges() const override;

 private:
  Caldump& cd_;
};

// The run's --verify: its state, --verify=N and the link's exchanges.
VerifyRun verify_run(Caldump& cd);

// The shared readers' view of this run: EEPROM_READ, the link, --verify
// when set, the progress bar.
EepromReader eeprom_reader(Caldump& cd);

// Error 2 reported, then ImmediateStop: a failed float or integer read.
[[noreturn]] void stop_for_failed_read(Caldump& cd);

// Writes the five decimal digits of `value` (leading zeros kept) and a NUL
// into ascii_buf: 146 gives "00146".
void int_to_ASCII(Caldump& cd, std::uint16_t value);

// One byte exchange for `address` (sent modulo 1000). The byte, or nullopt
// when the exchange failed or the meter refused the read. The byte is the
// decimal number at reply positions 9-11 (000 to 255: GM_setup accepts no
// other). With `verify` set the byte is read by the rule of
// verified_reading.h; no agreement is a failure too.
std::optional<std::uint8_t> read_eeprom_byte(Caldump& cd, std::uint16_t address);

// One reading, unverified, of the byte that `read` (positions 0-8 of an
// EEPROM_READ: channel, EEPROM and address) names, for --verify's recheck;
// nullopt when the exchange failed or the meter refused. EEPROM_READ is
// left naming that byte.
std::optional<std::uint8_t> read_eeprom_byte_again(Caldump& cd, const std::string& read);

// The single-precision float in the four bytes from `address` on.
float read_eeprom_float(Caldump& cd, std::int16_t address);

// The unsigned 16-bit integer in the two bytes from `address` on.
std::uint16_t read_eeprom_int(Caldump& cd, std::int16_t address);

}  // namespace gm::caldump
