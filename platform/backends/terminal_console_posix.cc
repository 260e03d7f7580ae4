#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/kernel_wait_posix.h"
#include "platform/interrupts.h"
#include "platform/screen_state.h"
#include "platform/terminal_console.h"

namespace gm {
namespace {

// What restore_terminal() needs, kept where a signal handler can reach it.
struct SavedTerminal {
  int input_fd = -1;
  int output_fd = -1;
  termios keyboard{};
  volatile std::sig_atomic_t keyboard_saved = 0;
  // Set once the program has looked at the keyboard: what was typed to it
  // is its own, and goes with it.
  volatile std::sig_atomic_t keyboard_used = 0;
  // Set as the program changes them, so the restore touches nothing else.
  volatile std::sig_atomic_t cursor_hidden = 0;
  volatile std::sig_atomic_t shape_changed = 0;
  volatile std::sig_atomic_t high_intensity = 0;
};
SavedTerminal g_saved;
bool g_atexit_registered = false;

// False when the output is gone (EPIPE, EIO after a hang-up, EBADF).
bool write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // Standard output may have been left non-blocking by another program.
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else {
      return false;  // the terminal is gone (EIO after a hang-up, EPIPE): nothing to show it on
    }
  }
  return true;
}

void append(char* buffer, std::size_t& length, const char* text) {
  std::size_t n = std::strlen(text);
  std::memcpy(buffer + length, text, n);
  length += n;
}

// Tracks what the console's own sequences change, as they pass.
void note_screen_state(std::string_view bytes) {
  ScreenStateChange change = screen_state_change(bytes);
  if (change.cursor_hidden) g_saved.cursor_hidden = *change.cursor_hidden ? 1 : 0;
  if (change.shape_changed) g_saved.shape_changed = *change.shape_changed ? 1 : 0;
  if (change.high_intensity) g_saved.high_intensity = *change.high_intensity ? 1 : 0;
}

// Waits until `fd` is readable, up to `timeout_ms` (negative: no limit),
// in the kernel's interruptible wait (kernel_wait_posix.h). Returns ppoll()'s
// result; -1 with EINTR at once when an interrupt is already pending.
int wait_readable(int fd, int timeout_ms) {
  pollfd in{fd, POLLIN, 0};
  if (timeout_ms >= 0) return wait_in_kernel(&in, 1, std::chrono::milliseconds(timeout_ms));
  for (;;) {
    // No limit: an hour at a time, for as long as it takes.
    int ready = wait_in_kernel(&in, 1, std::chrono::hours(1));
    if (ready != 0) return ready;
  }
}

// A terminal that says it cannot move the cursor ("dumb": an editor's
// shell buffer, a serial console set so) gets the plain text a pipe gets.
bool addresses_cursor() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace

void restore_terminal() {
  if (g_saved.keyboard_saved != 0) {
    // Keys typed to a program that reads keys are its own: the one that
    // ended its loop must not reach the shell as the start of a command.
    // A program that never looked leaves typed-ahead keys for the shell.
    // tcflush, not TCSAFLUSH: that would first wait for the output to
    // drain, which a terminal stopped with Ctrl-S never does.
    if (g_saved.keyboard_used != 0) ::tcflush(g_saved.input_fd, TCIFLUSH);
    ::tcsetattr(g_saved.input_fd, TCSANOW, &g_saved.keyboard);
  }
  char sequence[32];
  std::size_t length = 0;
  if (g_saved.high_intensity != 0) append(sequence, length, "\x1b[0m");
  if (g_saved.shape_changed != 0) append(sequence, length, "\x1b[0 q");
  if (g_saved.cursor_hidden != 0) append(sequence, length, "\x1b[?25h");
  g_saved.high_intensity = 0;
  g_saved.shape_changed = 0;
  g_saved.cursor_hidden = 0;
  if (length > 0 && g_saved.output_fd >= 0) write_all(g_saved.output_fd, sequence, length);
}

bool locale_is_utf8() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;  // an unknown locale: plain C
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  bool utf8 = codeset != nullptr &&
              (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  ::freelocale(locale);
  return utf8;
}

TerminalConsole::TerminalConsole(int input_fd, int output_fd, std::chrono::milliseconds escape_wait)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      escape_wait_ms_(static_cast<int>(escape_wait.count())) {
  utf8_ = locale_is_utf8();
  const bool output_tty = ::isatty(output_fd_) == 1;
  output_terminal_ = output_tty && addresses_cursor();
  termios modes{};
  if (output_tty && ::tcgetattr(output_fd_, &modes) == 0) {
    translate_newlines_ = (modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0;
  }
  g_saved.input_fd = input_fd_;
  g_saved.output_fd = output_terminal_ ? output_fd_ : -1;
  if (!g_atexit_registered) {
    std::atexit(restore_terminal);
    g_atexit_registered = true;
  }
  set_emergency_restore(restore_terminal);

  input_terminal_ = ::isatty(input_fd_) == 1;
  // With the handlers in place an interrupt ends the run through exit()
  // (and the restore), never by the default action that would skip it.
  if (input_terminal_ || output_terminal_) install_interrupt_handlers();
  if (input_terminal_ && ::tcgetattr(input_fd_, &g_saved.keyboard) == 0) {
    g_saved.keyboard_saved = 1;
    termios keyboard = g_saved.keyboard;
    // ISIG stays: Ctrl-C is still an interrupt, handled by the flag.
    // NOFLSH: the interrupt must not make the terminal throw away text
    // already written and not yet shown, nor keys typed ahead.
    keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keyboard.c_lflag |= NOFLSH;
    keyboard.c_cc[VMIN] = 1;
    keyboard.c_cc[VTIME] = 0;
    ::tcsetattr(input_fd_, TCSANOW, &keyboard);
  }
}

TerminalConsole::~TerminalConsole() {
  restore_terminal();
  g_saved.keyboard_saved = 0;
  g_saved.keyboard_used = 0;
  g_saved.input_fd = g_saved.output_fd = -1;
}

void TerminalConsole::write(std::string_view bytes) {
  // A screen that could not be written once (its reader went away) is not
  // tried again: the run goes on without it.
  if (output_lost_) return;
  if (output_terminal_) note_screen_state(bytes);
  if (!translate_newlines_) {
    output_lost_ = !write_all(output_fd_, bytes.data(), bytes.size());
    return;
  }
  std::string translated;
  translated.reserve(bytes.size() + 8);
  for (char c : bytes) {
    if (c == '\n') translated += '\r';
    translated += c;
  }
  output_lost_ = !write_all(output_fd_, translated.data(), translated.size());
}

ScreenSize TerminalConsole::size() const {
  winsize window{};
  for (int fd : {output_fd_, input_fd_}) {
    if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
      return {window.ws_col, window.ws_row};
    }
  }
  return {};
}

void TerminalConsole::bell() {
  if (output_terminal_ && !output_lost_) output_lost_ = !write_all(output_fd_, "\a", 1);
}

void TerminalConsole::tone(unsigned /*hertz*/) { bell(); }

void TerminalConsole::silence() {}

bool TerminalConsole::key_waiting() {
  g_saved.keyboard_used = 1;
  if (std::optional<bool> known = key_waiting_in_bytes_read()) return *known;
  // With an interrupt pending getch() gives 0 without reading: a key left
  // in the kernel would be "waiting" for ever, and a loop that flushes
  // keys would spin.
  if (pending_interrupt() != 0) return false;
  pollfd in{input_fd_, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return false;
  if ((in.revents & POLLNVAL) != 0) {
    at_eof_ = true;
    return true;
  }
  // A terminal's key stays in the kernel until getch() takes it. Anything
  // else, and a terminal that hung up (POLLHUP, POLLERR: its poll answers
  // at once for ever), must be read to tell data from the end.
  bool ended = (in.revents & (POLLHUP | POLLERR)) != 0;
  if (input_terminal_ && !ended && (in.revents & POLLIN) != 0) return true;
  read_byte(0);
  return decoder_.has_key() || decoder_.incomplete() || at_eof_;
}

int TerminalConsole::read_key() {
  g_saved.keyboard_used = 1;
  return key_from_input_bytes();
}

bool TerminalConsole::read_byte(int timeout_ms) {
  int ready = wait_readable(input_fd_, timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return false;
  unsigned char byte = 0;
  ssize_t got = ready < 0 ? -1 : ::read(input_fd_, &byte, 1);
  if (got == 1) {
    decoder_.push(byte);
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  // End of file, a hang-up (EIO) or input that cannot be read (EBADF):
  // from now on the keyboard is at end of file; on a terminal, it has hung up.
  decoder_.finish();
  at_eof_ = true;
  hung_up_ = input_terminal_;
  return false;
}

}  // namespace gm
