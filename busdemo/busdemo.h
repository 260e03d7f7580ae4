// busdemo: the IEEE-488 demonstration, as one object that holds the
// program's whole state and runs its sequence.
//
// main() builds the console, the firmware stand-in for the chosen GPIB
// controller and the trace, and hands them in; a test builds a Busdemo
// afresh around a screen model and a scripted firmware.
//
// The routines keep the program's own names: IEEE_488 and report_error
// (ie488_board.cc), GM_setup (gpib_transaction.cc), run (demo_sequence.cc).
// Every bus routine repeats until the firmware succeeds, so a run either
// completes or ends on one of the stops below:
//   - an interrupt (SIGINT, SIGTERM, SIGHUP) seen at the next wait: the
//     meter is sent to local once, exit status 128 + signal;
//   - a controller that has failed every call for `error_limit`, or a
//     status wait that has not seen the status it waits for in
//     `status_wait_limit`: the screen's half-written line ended, one line
//     on `problems` (for a lost "++" adapter, what the OS said), local
//     once, status 1 (so that a script can tell it from a complete run);
//   - a meter whose reply fails the check `rejected_reply_limit` exchanges
//     in a row (a command it does not take, such as the set-up of an
//     absent channel 1): the same line, local once, status 1.
// A board error is shown with its beep unless an interrupt is pending,
// since an interrupted controller wait fails with the time-out word.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/cli/exchange_trace.h"
#include "common/console.h"
#include "platform/ie488_firmware.h"

namespace gm::busdemo {

// The part of the data segment the firmware reaches: the command text and
// the data buffer. Descriptors hold offsets into this block.
struct BusdemoSegment {
  std::uint8_t IEEE_cmd_buf[50];
  std::uint8_t GM_IO_buf[256];
};

// The program's static data, by its own names.
struct BusdemoState {
  BusdemoSegment segment{};
  std::size_t IEEE_cmd_buf_pointer = 0;  // index into IEEE_cmd_buf
  std::size_t GM_IO_buf_pointer = 0;     // index into GM_IO_buf
  Ie488Descriptor IEEE_cmd_descr;
  Ie488Descriptor GM_IO_descr;
  std::uint16_t IEEE_error = 0;
  std::uint16_t IEEE_board_number = 0;
  char ascii_buffer[3] = {'0', '0', '0'};
  std::int16_t outlen = 0;
  std::int16_t inlen = 0;
  int match = 0;
};

struct BusdemoLimits {
  std::chrono::milliseconds error_limit{std::chrono::seconds(10)};
  std::chrono::milliseconds status_wait_limit{std::chrono::seconds(30)};
  // Exchanges of one command in a row whose reply fails the check.
  int rejected_reply_limit = 10;
};

class Busdemo {
 public:
  // `controller` names the GPIB controller in messages and the trace
  // ("sim", "prologix:/dev/ttyUSB0"). One-line problem reports go to
  // `problems` (standard error in a real run).
  Busdemo(Console& console, Ie488Firmware& firmware, ExchangeTrace& trace, std::string controller,
          std::FILE* problems, BusdemoLimits limits = {});

  // The whole demonstration. Returns the exit status: 0 after a complete
  // run, 1 when a limit above ended it, 128 + signal on an interrupt.
  int run();

  // One bus operation: composes the command text for command index
  // `command` (0 to 17; another value composes an empty text) with the
  // tens and units digits of `device` and, for transfers, the digits of
  // (count - 1) modulo 256, and calls the firmware until it reports no
  // error. Errors other than 0x0200 are shown by report_error.
  void IEEE_488(std::int8_t command, std::int8_t device, std::int8_t count);
  // The three decimal digits of `number` into ascii_buffer, hundreds first.
  void unsigned_byte_to_ASCII(std::uint8_t number);
  // Shows IEEE_error with a 250 ms beep at 1000 Hz.
  void report_error();
  // One gaussmeter command over the bus, repeated until the reply passes
  // the echo rule (`compare` 1: whole echo; any other value: first three
  // characters and length). Returns with the reply in GM_IO_buf,
  // NUL-terminated, without its CR; gives up (status 1) after
  // `rejected_reply_limit` failed checks in a row.
  void GM_setup(const char* command_string, std::uint8_t compare);

  BusdemoState& state() { return state_; }

 private:
  // Thrown by the waits to end the run; caught in run().
  struct Stop {
    int exit_status;
  };

  void show_help_screens();
  void set_up_meter();
  void measure_until_key();
  void wait_for_key();
  void stop_if_interrupted();
  [[noreturn]] void give_up(const std::string& what);
  void compose(std::int8_t command, std::int8_t device, std::int8_t count);
  std::uint8_t poll_status_until(std::uint8_t wanted);
  void send_local_once();
  std::span<std::uint8_t> segment_bytes() {
    return {reinterpret_cast<std::uint8_t*>(&state_.segment), sizeof state_.segment};
  }
  void record_exchange(const char* command_string, std::string_view reply, bool accepted);

  Console& console_;
  Ie488Firmware& firmware_;
  ExchangeTrace& trace_;
  std::string controller_;
  std::FILE* problems_;
  BusdemoLimits limits_;
  BusdemoState state_;
  bool bus_ready_ = false;  // SYSCON has succeeded: a last LOCAL makes sense
};

}  // namespace gm::busdemo
