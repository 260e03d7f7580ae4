// serdemo's link to the gaussmeter: one command at a time over COM1
// through the BIOS serial services (INT 14h services 1 to 3), every
// exchange shown on the console with a diagnosis.
//
// Serdemo is the program's whole state: the reply buffer and the counts
// of the last exchange, under the names the routines use. Only GM_setup()
// is meant for the demonstration; GM_tx() and GM_comm() are its steps.
//
//   Serdemo serdemo(ports.bios(), console, trace, "/dev/ttyUSB0");
//   serdemo.GM_setup(MODE1, 1);  // tries up to ten exchanges, then beeps
//
// Timing is counted in status polls, not clock time: a reply waits
// kPollBudget polls in a row with nothing received before it gives up,
// and the budget starts again after every character. The waits for an
// empty transmitter are bounded the same way, so a port that never
// empties (a dead UART) ends in the time-out diagnosis instead of hanging.
//
// A pending interrupt (SIGINT, SIGTERM, SIGHUP; platform/interrupts.h)
// stops the exchange at its next poll by throwing Interrupted; the
// caller's run boundary takes it from there.
#pragma once

#include <cstdint>
#include <string>

#include "common/cli/exchange_trace.h"
#include "common/console.h"
#include "platform/bios_serial.h"

namespace gm::serdemo {

// BIOS port index of COM1, the port the demonstration is fixed on.
inline constexpr std::uint16_t kCom1 = 0;

// Status polls in a row without a received character (or without an
// empty transmitter) before the link gives up waiting.
inline constexpr std::int32_t kPollBudget = 2'000'000;

// Characters a reply may hold before the link ends it with a forced CR.
inline constexpr std::uint16_t kReplyLimit = 79;

// Exchanges GM_setup makes before it reports a communications failure.
inline constexpr int kExchangesPerCommand = 10;

// Bits of the BIOS status word (service 3): AH is the line status.
inline constexpr std::uint16_t kStatusTxEmpty = 0x4000;
inline constexpr std::uint16_t kStatusLineNibble = 0x0F00;  // data ready + the three errors
inline constexpr std::uint16_t kStatusDataReady = 0x0100;

// Thrown by the link and the demonstration's waits once an interrupt is
// pending; the signal itself stays pending for the catcher to take.
struct Interrupted {};

class Serdemo {
 public:
  // `port_name` names the device behind COM1 in the exchange trace.
  // `poll_budget` is kPollBudget but for tests that only need a time-out
  // to happen, not to take its full count.
  Serdemo(BiosSerial& bios, Console& console, ExchangeTrace& trace, std::string port_name,
          std::int32_t poll_budget = kPollBudget);

  // Sends ESC, `command_string`, CR, each after the transmitter reports
  // empty, and sets outlen to the text's length plus one. A transmitter
  // that stays busy for kPollBudget polls ends the sending there.
  void GM_tx(const char* command_string);

  // One exchange: clears inlen and comm_error, sends the command and
  // collects the reply into GM_response up to its CR, the 80th character
  // or the first character with a line error (both stored as CR), or
  // kPollBudget empty polls (no CR then). GM_response ends with a NUL.
  void GM_comm(const char* command_string);

  // Exchanges until the reply checks by the echo rule (`compare` 1: the
  // whole text; any other value: the first three characters; the length
  // always) or ten exchanges have failed; the latter is announced with a
  // message and a 1000 Hz, 500 ms tone. The caller is told nothing.
  void GM_setup(const char* command_string, std::uint8_t compare);

  // One exchange with its diagnosis and its "Command sent" line, as
  // GM_setup makes each; true when the reply checks. The line shows the
  // reply as received, its CR included, through the console, which shows
  // control characters other than BEL, BS, TAB, LF and CR as their CP437
  // glyphs ("←" for ESC), so that an escape sequence from the line never
  // reaches the terminal. For a last, bounded
  // command at the end of an interrupted run.
  bool exchange_once(const char* command_string, std::uint8_t compare);

  // Receives and drops whatever the line brings until `quiet_polls` status
  // polls in a row find nothing: the rest of a reply that an interrupt cut
  // short, which the next command would otherwise take for its own.
  // Ends after the poll budget of polls in all on a line that never goes
  // quiet.
  void discard_input(std::int32_t quiet_polls);

  // The last exchange, as the routines leave it.
  char GM_response[kReplyLimit + 2] = {};  // the reply, its CR, a NUL
  std::uint16_t inlen = 0;                 // characters stored, CR included
  std::uint16_t outlen = 0;                // command text length + 1 (the CR)
  std::uint16_t comm_error = 0;            // line nibbles of the characters that ended the reply

 private:
  std::uint16_t status();
  bool wait_for_transmitter();
  bool reply_checks(const char* command_string, std::uint8_t compare) const;
  void print_diagnosis(const char* command_string, std::uint8_t compare);
  void record(const char* command_string, bool accepted);

  BiosSerial& bios_;
  Console& console_;
  ExchangeTrace& trace_;
  std::string port_name_;
  std::int32_t poll_budget_;
};

}  // namespace gm::serdemo
