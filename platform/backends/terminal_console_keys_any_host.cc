// The keys of a terminal console read from the bytes of its standard
// input, the same on every host; the bytes themselves come from the
// host's read_byte().
#include <optional>

#include "platform/interrupts.h"
#include "platform/terminal_console.h"

namespace gm {

int TerminalConsole::key_from_input_bytes() {
  for (;;) {
    if (decoder_.has_key()) return decoder_.take_key();
    if (at_eof_) return take_end_of_file_key();
    if (pending_interrupt() != 0) return 0;
    if (decoder_.incomplete()) {
      // The rest of an escape sequence comes in one burst, or never.
      if (!read_byte(escape_wait_ms_) && pending_interrupt() == 0) decoder_.finish();
      continue;
    }
    read_byte(-1);
  }
}

std::optional<bool> TerminalConsole::key_waiting_in_bytes_read() {
  if (decoder_.has_key() || decoder_.incomplete()) return true;
  if (!at_eof_) return std::nullopt;
  // The poll right after a take sees nothing, so that a loop flushing
  // typed-ahead keys comes to an end.
  if (!eof_key_shown_) {
    eof_key_shown_ = true;
    return false;
  }
  return true;
}

// At the end of input every key is Enter; the poll right after each one
// sees nothing (key_waiting()), so a loop that flushes typed-ahead keys ends.
int TerminalConsole::take_end_of_file_key() {
  eof_key_shown_ = false;
  return 0x0D;
}

}  // namespace gm
