#include "busdemo/ie488_board.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "busdemo/busdemo.h"
#include "busdemo/report_text.h"

namespace gm::busdemo {
namespace {

// The board's command words, by command index. Words that take arguments
// keep their trailing blank; "REQUEST " keeps one although nothing follows.
constexpr const char* command_string[18] = {
    "ABORT",    "CLEAR ",   "CONFIG ", "ENTER ",  "EOI ",    "LOCAL ",
    "LOCKOUT ", "OUTPUT ",  "PARPOL",  "PASCTL ", "PPCONF ", "PPUNCF ",
    "REMOTE ",  "REQUEST ", "RXCTL",   "STATUS ", "SYSCON ", "TRIGGER ",
};

// The board setup list: my address (its "00" at text positions 11 and 12
// become the device digits), controller in charge, one board, and the I/O
// base of the METRABYTE HARDWARE SETUP in hexadecimal: with 300 hex,
// "MAD=00,CIC=1,NOB=1,BA0=&H300".
std::string board_setup_list() {
  char text[32];
  std::snprintf(text, sizeof text, "MAD=00,CIC=1,NOB=1,BA0=&H%X", unsigned{kIe488IoBase});
  return text;
}

// Argument fragments: the transfer field, the board setup list, CONFIG's
// choices.
const std::string syscon_string[4] = {
    "[$%,0,",
    board_setup_list(),
    "TALK=",
    "LISTEN=",
};

}  // namespace

void Busdemo::unsigned_byte_to_ASCII(std::uint8_t number) {
  state_.ascii_buffer[0] = static_cast<char>('0' + number / 100);
  state_.ascii_buffer[1] = static_cast<char>('0' + (number % 100) / 10);
  state_.ascii_buffer[2] = static_cast<char>('0' + number % 10);
}

void Busdemo::compose(std::int8_t command, std::int8_t device, std::int8_t count) {
  std::uint8_t* text = state_.segment.IEEE_cmd_buf;
  std::memset(text, 0, sizeof state_.segment.IEEE_cmd_buf);
  std::size_t& at = state_.IEEE_cmd_buf_pointer;
  at = 0;
  auto append = [&](std::string_view part) {
    for (char c : part) {
      if (at < sizeof state_.segment.IEEE_cmd_buf) text[at++] = static_cast<std::uint8_t>(c);
    }
  };
  unsigned_byte_to_ASCII(static_cast<std::uint8_t>(device));
  const char device_digits[2] = {state_.ascii_buffer[1], state_.ascii_buffer[2]};
  const std::string_view digits(device_digits, 2);

  if (command >= 0 && command < 18) {
    append(command_string[command]);
    switch (command) {
      case kIeeeAbort:
      case kIeeeParpol:
      case kIeeeRequest:
      case kIeeeRxctl:
        break;
      case kIeeeEnter:
      case kIeeeEoi:
      case kIeeeOutput:
        append(digits);
        append(syscon_string[0]);
        // count - 1 modulo 256: count 0 asks for 256 bytes in the text.
        unsigned_byte_to_ASCII(static_cast<std::uint8_t>(count - 1));
        append(std::string_view(state_.ascii_buffer, 3));
        append("]");
        break;
      case kIeeeConfig:
        append(count == 0 ? syscon_string[2] : syscon_string[3]);
        append(digits);
        break;
      case kIeeeSyscon:
        append(syscon_string[1]);
        text[kSysconAddressPosition] = static_cast<std::uint8_t>(digits[0]);
        text[kSysconAddressPosition + 1] = static_cast<std::uint8_t>(digits[1]);
        break;
      default:
        append(digits);
        break;
    }
  }
  state_.IEEE_cmd_descr.set_length(static_cast<std::uint8_t>(at));
  state_.GM_IO_descr.set_length(static_cast<std::uint8_t>(count));
  // Both offsets again before every call: the firmware may overwrite them.
  state_.IEEE_cmd_descr.set_offset(offsetof(BusdemoSegment, IEEE_cmd_buf));
  state_.GM_IO_descr.set_offset(offsetof(BusdemoSegment, GM_IO_buf));
}

void Busdemo::IEEE_488(std::int8_t command, std::int8_t device, std::int8_t count) {
  bool failing = false;
  MonotonicClock::TimePoint first_failure;
  for (;;) {
    compose(command, device, count);
    firmware_.call(segment_bytes(), state_.IEEE_cmd_descr, state_.GM_IO_descr, state_.IEEE_error,
                   state_.IEEE_board_number);
    if (state_.IEEE_error == kIe488Ok) return;
    // An interrupt cuts the controller's wait short, and the call then
    // fails with the time-out word: that is no board error to show.
    stop_if_interrupted();
    if (state_.IEEE_error != kIe488NotReady) report_error();
    // The board's own loop has no end; a controller that fails every call
    // for this long is not coming back by itself.
    MonotonicClock::TimePoint now = console_.time().now();
    if (!failing) {
      failing = true;
      first_failure = now;
    } else if (now - first_failure >= limits_.error_limit) {
      std::optional<OsError> lost = firmware_.lost();
      if (state_.IEEE_error == kIe488AdapterLost && lost) {
        give_up("lost the GPIB controller " + controller_ + ": " + reason(*lost) +
                "; check the controller and its cable, then run again");
      }
      give_up("the GPIB controller " + controller_ + " has failed every call for " +
              seconds_text(limits_.error_limit) + " (last error " + hex_word(state_.IEEE_error) +
              ": " + ie488_error_name(state_.IEEE_error) + "); check the controller and its cable");
    }
  }
}

void Busdemo::report_error() {
  console_.printf("IEEE-488 ERROR - %04x (See METRABYTE manual)\n", state_.IEEE_error);
  console_.sound(1000);
  console_.delay(250);
  console_.nosound();
}

}  // namespace gm::busdemo
