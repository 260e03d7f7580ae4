// The console device over the process's own terminal: standard output for
// the screen, standard input for the keyboard.
//
// Screen: bytes are written at once, unbuffered. Once a write fails (the
// reader of a pipe has gone: EPIPE with SIGPIPE ignored, or a terminal
// that hung up) nothing more is written; the program goes on as if it had
// been shown. Escape sequences reach a
// terminal only; is_terminal() is false when standard output is a file or
// a pipe, or a terminal that cannot move the cursor (TERM=dumb), and then
// the console writes text alone. "\n" is written as CR LF when the
// terminal was found without output newline translation.
// Box characters go out as UTF-8 when the locale's character set
// (LC_ALL / LC_CTYPE / LANG) is UTF-8, else as ASCII stand-ins.
//
// Keyboard: a terminal on standard input is put in non-canonical, no-echo
// mode with signals kept, so Ctrl-C stays an interrupt. Whenever either
// side is a terminal the interrupt handlers (platform/interrupts.h) are
// installed, so that an interrupt never leaves the terminal changed. Keys are taken from
// the kernel one byte at a time, only when getch() needs them; kbhit()
// takes none. Function
// and cursor keys are decoded as on the PC (platform/terminal_keys.h); a
// lone ESC is told from a sequence by waiting 30 ms for the rest. Standard
// input that is not a terminal gives its bytes as keys; at end of file, or
// when it cannot be read at all, a key is waiting at every poll but the
// first after each getch(), and getch() gives 0x0D: a program run without
// a keyboard passes its prompts, and a loop that flushes typed-ahead keys
// still ends. A terminal that hangs up counts as end of file, and
// hung_up() says so.
//
// Restoring: the keyboard modes as found; once the program has looked at
// the keyboard (kbhit or getch), the keys typed to it and left unread are
// dropped, so that none reaches the shell (a program that never looks
// leaves typed-ahead keys for the shell);
// and the cursor shown, its shape and the intensity reset if the program
// changed them, on every way out: the destructor, exit() from anywhere
// (atexit), and a second SIGINT, SIGTERM or SIGHUP while the first is
// still pending (the emergency restore, after which the process ends with
// 128 + the signal). There is no alternate screen: what the program wrote
// stays on the screen.
//
// One TerminalConsole at a time per process; main() builds it and hands
// it to the Console.
#pragma once

#include <chrono>
#include <optional>

#include "platform/console_device.h"
#include "platform/terminal_keys.h"

namespace gm {

class TerminalConsole : public ConsoleDevice {
 public:
  explicit TerminalConsole(int input_fd = 0, int output_fd = 1,
                           std::chrono::milliseconds escape_wait = std::chrono::milliseconds(30));
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void write(std::string_view bytes) override;
  bool is_terminal() const override { return output_terminal_; }
  bool utf8() const override { return utf8_; }
  ScreenSize size() const override;
  bool key_waiting() override;
  int read_key() override;
  bool keys_ended() const override { return at_eof_; }
  bool hung_up() const override { return hung_up_; }
  void bell() override;
  // POSIX: the bell once, a terminal has no tone. Windows: Beep() until
  // silence().
  void tone(unsigned hertz) override;
  void silence() override;

 private:
  // Reads one byte into the decoder, waiting up to `timeout` (negative:
  // no limit). False when none came in time or an interrupt is pending.
  bool read_byte(int timeout_ms);
  // The next key from the bytes of standard input (a terminal, a pipe, a
  // file): decoded, the end of file as Enter, 0 once an interrupt is
  // pending. The same on every host (host/terminal_console_keys_any_host.cc).
  int key_from_input_bytes();
  // Whether a key is waiting, as far as the bytes already read tell; empty
  // when only reading more can tell (host/terminal_console_keys_any_host.cc).
  std::optional<bool> key_waiting_in_bytes_read();
  int take_end_of_file_key();

  int input_fd_;
  int output_fd_;
  int escape_wait_ms_;
  bool input_terminal_ = false;
  bool output_terminal_ = false;
  bool translate_newlines_ = false;
  bool utf8_ = false;
  bool output_lost_ = false;
  bool at_eof_ = false;
  bool hung_up_ = false;  // the terminal on standard input hung up (POSIX)
  bool eof_key_shown_ = true;
  KeyDecoder decoder_;
};

// Gives the terminal back as it was found (see above). Uses only
// async-signal-safe calls; does nothing when no TerminalConsole changed it.
// Safe to call any number of times.
void restore_terminal();

// True when the locale's character set (LC_ALL, LC_CTYPE or LANG from the
// environment) is UTF-8. The process's own locale is left as it is.
bool locale_is_utf8();

}  // namespace gm
