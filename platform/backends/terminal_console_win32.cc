// TerminalConsole over the Windows console.
//
// Screen: a console on standard output gets virtual-terminal processing
// where Windows has it (10 and later), so the console's sequences work as
// on a terminal; elsewhere ConsoleApiScreen carries them out through the
// console API. Text is written as Unicode (WriteConsoleW), so the CP437
// box characters show whatever the console's code page. Standard output
// that is no console (a file, a pipe) gets the text alone, in UTF-8.
//
// Keyboard: a console on standard input is read as key events, without
// line editing or echo and with Ctrl-C left to the control handler
// (platform/interrupts.h). A key press gives its character in CP437, or
// for a function or cursor key 0 (F1 to F12) or 0xE0 (the cursor block)
// and the PC scan code; Shift, Ctrl and Alt alone give nothing. Standard
// input that is no console gives its bytes as keys, with the terminal's
// escape sequences decoded, and at end of file behaves as on POSIX.
//
// The speaker: Beep() in slices from sound() until nosound(), on a thread
// of its own; where Beep() fails there is silence.
//
// Restoring: the console modes as found (keys typed to a program that
// looked at the keyboard dropped, as on POSIX), the cursor shown, its shape and
// the intensity reset if the program changed them, and the tone stopped,
// on every way out as on POSIX.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "platform/backends/console_api_screen_win32.h"
#include "platform/backends/kernel_wait_win32.h"
#include "platform/backends/wide_text_win32.h"
#include "platform/interrupts.h"
#include "platform/screen_state.h"
#include "platform/terminal_console.h"

namespace gm {
namespace {

// How often a pipe on standard input is looked at while a key is awaited.
constexpr std::chrono::milliseconds kPipePoll{10};
// One slice of a tone: nosound() ends it within this time.
constexpr DWORD kToneSliceMs = 50;

enum class Input { kConsole, kPipe, kOther };

struct SavedConsole {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  Input input_kind = Input::kOther;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  bool input_saved = false;
  // Set once the program has looked at the keyboard: what was typed to it
  // is its own, and goes with it.
  std::atomic<bool> keyboard_used{false};
  bool output_saved = false;
  bool vt = false;
  std::unique_ptr<ConsoleApiScreen> api_screen;  // without virtual-terminal processing
  std::atomic<bool> cursor_hidden{false};
  std::atomic<bool> shape_changed{false};
  std::atomic<bool> high_intensity{false};
  std::deque<int> keys;  // PC codes from console key events, not yet taken
  // The tone thread, while one sounds.
  HANDLE tone_thread = nullptr;
  std::atomic<bool> tone_stop{false};
  std::atomic<unsigned> tone_hertz{0};
};
SavedConsole g_saved;
bool g_atexit_registered = false;

HANDLE handle_of(int fd) {
  const intptr_t h = _get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

void write_file(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

// Tracks what the console's own sequences change, as they pass.
void note_screen_state(std::string_view bytes) {
  ScreenStateChange change = screen_state_change(bytes);
  if (change.cursor_hidden) g_saved.cursor_hidden = *change.cursor_hidden;
  if (change.shape_changed) g_saved.shape_changed = *change.shape_changed;
  if (change.high_intensity) g_saved.high_intensity = *change.high_intensity;
}

DWORD WINAPI tone_loop(void*) {
  while (!g_saved.tone_stop) {
    const ULONGLONG start = GetTickCount64();
    // No speaker (or no sound device): silence.
    if (!Beep(g_saved.tone_hertz, kToneSliceMs)) return 0;
    // A Beep() that returns before its time (one that only rings a bell)
    // must not make the loop spin.
    const ULONGLONG took = GetTickCount64() - start;
    if (took < kToneSliceMs) Sleep(static_cast<DWORD>(kToneSliceMs - took));
  }
  return 0;
}

void stop_tone() {
  if (g_saved.tone_thread == nullptr) return;
  g_saved.tone_stop = true;
  WaitForSingleObject(g_saved.tone_thread, 2 * kToneSliceMs + 1000);
  CloseHandle(g_saved.tone_thread);
  g_saved.tone_thread = nullptr;
}

// The PC code pair of a function or cursor key, or {-1, 0}.
std::pair<int, int> extended_key(WORD virtual_key) {
  if (virtual_key >= VK_F1 && virtual_key <= VK_F10) return {0x00, 0x3B + (virtual_key - VK_F1)};
  switch (virtual_key) {
    case VK_F11:
      return {0x00, 0x85};
    case VK_F12:
      return {0x00, 0x86};
    case VK_UP:
      return {0xE0, 0x48};
    case VK_DOWN:
      return {0xE0, 0x50};
    case VK_LEFT:
      return {0xE0, 0x4B};
    case VK_RIGHT:
      return {0xE0, 0x4D};
    case VK_HOME:
      return {0xE0, 0x47};
    case VK_END:
      return {0xE0, 0x4F};
    case VK_PRIOR:
      return {0xE0, 0x49};
    case VK_NEXT:
      return {0xE0, 0x51};
    case VK_INSERT:
      return {0xE0, 0x52};
    case VK_DELETE:
      return {0xE0, 0x53};
    default:
      return {-1, 0};
  }
}

// The character as the PC's code page 437 has it; '?' where it has none.
int cp437_code(wchar_t c) {
  if (c < 0x80) return c;
  char byte = 0;
  BOOL lost = FALSE;
  if (WideCharToMultiByte(437, 0, &c, 1, &byte, 1, nullptr, &lost) == 1 && !lost) {
    return static_cast<unsigned char>(byte);
  }
  return '?';
}

// The codes a console input event gives; none for key releases, modifier
// keys alone and other events.
void append_codes(const INPUT_RECORD& record, std::deque<int>& codes) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const int repeat = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
  const auto [prefix, scan] = extended_key(key.wVirtualKeyCode);
  for (int i = 0; i < repeat; ++i) {
    if (prefix >= 0) {
      codes.push_back(prefix);
      codes.push_back(scan);
    } else if (key.uChar.UnicodeChar != 0) {
      codes.push_back(cp437_code(key.uChar.UnicodeChar));
    }
  }
}

// Reads console events until one gives a key or none is left; never waits.
void take_console_events() {
  while (g_saved.keys.empty()) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(g_saved.input, &waiting) || waiting == 0) return;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(g_saved.input, &record, 1, &got) || got == 0) return;
    append_codes(record, g_saved.keys);
  }
}

}  // namespace

void restore_terminal() {
  stop_tone();
  if (g_saved.input_saved) {
    // Keys typed to a program that reads keys must not reach the shell.
    if (g_saved.keyboard_used) FlushConsoleInputBuffer(g_saved.input);
    SetConsoleMode(g_saved.input, g_saved.input_mode);
  }
  if (g_saved.output_saved) {
    std::string sequence;
    if (g_saved.high_intensity) sequence += "\x1b[0m";
    if (g_saved.shape_changed) sequence += "\x1b[0 q";
    if (g_saved.cursor_hidden) sequence += "\x1b[?25h";
    if (!sequence.empty()) {
      if (g_saved.vt) {
        write_console(g_saved.output, sequence);
      } else if (g_saved.api_screen) {
        g_saved.api_screen->write(sequence);
      }
    }
    SetConsoleMode(g_saved.output, g_saved.output_mode);
  }
  g_saved.high_intensity = false;
  g_saved.shape_changed = false;
  g_saved.cursor_hidden = false;
}

// The console shows every character as Unicode: the box characters always
// have their own shapes.
bool locale_is_utf8() { return true; }

TerminalConsole::TerminalConsole(int input_fd, int output_fd, std::chrono::milliseconds escape_wait)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      escape_wait_ms_(static_cast<int>(escape_wait.count())) {
  utf8_ = true;
  g_saved.input = handle_of(input_fd_);
  g_saved.output = handle_of(output_fd_);
  DWORD mode = 0;
  output_terminal_ = GetConsoleMode(g_saved.output, &mode) != 0;
  if (output_terminal_) {
    g_saved.output_mode = mode;
    g_saved.output_saved = true;
    g_saved.vt = SetConsoleMode(g_saved.output, mode | ENABLE_PROCESSED_OUTPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!g_saved.vt) g_saved.api_screen = std::make_unique<ConsoleApiScreen>(g_saved.output);
  }
  if (!g_atexit_registered) {
    std::atexit(restore_terminal);
    g_atexit_registered = true;
  }
  set_emergency_restore(restore_terminal);

  input_terminal_ = GetConsoleMode(g_saved.input, &mode) != 0;
  if (input_terminal_ || output_terminal_) install_interrupt_handlers();
  if (input_terminal_) {
    g_saved.input_kind = Input::kConsole;
    g_saved.input_mode = mode;
    g_saved.input_saved = true;
    // Processed input stays: Ctrl-C is still an interrupt, for the handler.
    DWORD keyboard = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT |
                                                ENABLE_WINDOW_INPUT);
    SetConsoleMode(g_saved.input, keyboard | ENABLE_PROCESSED_INPUT);
  } else if (GetFileType(g_saved.input) == FILE_TYPE_PIPE) {
    g_saved.input_kind = Input::kPipe;
  } else {
    g_saved.input_kind = Input::kOther;
  }
}

TerminalConsole::~TerminalConsole() {
  restore_terminal();
  g_saved.input_saved = false;
  g_saved.keyboard_used = false;
  g_saved.output_saved = false;
  g_saved.api_screen.reset();
}

void TerminalConsole::write(std::string_view bytes) {
  if (!output_terminal_) {
    write_file(g_saved.output, bytes);
    return;
  }
  note_screen_state(bytes);
  if (g_saved.vt) {
    write_console(g_saved.output, bytes);
  } else {
    g_saved.api_screen->write(bytes);
  }
}

ScreenSize TerminalConsole::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output_terminal_ && GetConsoleScreenBufferInfo(g_saved.output, &info)) {
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
  }
  return {};
}

void TerminalConsole::bell() {
  if (output_terminal_) write(std::string_view("\a", 1));
}

void TerminalConsole::tone(unsigned hertz) {
  stop_tone();
  // Beep() takes 37 to 32767 Hz.
  if (hertz < 37 || hertz > 32767) return;
  g_saved.tone_stop = false;
  g_saved.tone_hertz = hertz;
  g_saved.tone_thread = CreateThread(nullptr, 0, tone_loop, nullptr, 0, nullptr);
}

void TerminalConsole::silence() { stop_tone(); }

bool TerminalConsole::key_waiting() {
  g_saved.keyboard_used = true;
  if (g_saved.input_kind == Input::kConsole) {
    take_console_events();
    return !g_saved.keys.empty();
  }
  if (std::optional<bool> known = key_waiting_in_bytes_read()) return *known;
  read_byte(0);
  return decoder_.has_key() || decoder_.incomplete() || at_eof_;
}

int TerminalConsole::read_key() {
  g_saved.keyboard_used = true;
  if (g_saved.input_kind == Input::kConsole) {
    for (;;) {
      take_console_events();
      if (!g_saved.keys.empty()) {
        const int code = g_saved.keys.front();
        g_saved.keys.pop_front();
        return code;
      }
      if (pending_interrupt() != 0) return 0;
      if (wait_in_kernel(&g_saved.input, 1, std::chrono::hours(1)) == kWaitFailed) {
        // A console that cannot be waited on has gone: no key will come.
        at_eof_ = true;
        g_saved.input_kind = Input::kOther;
        return take_end_of_file_key();
      }
    }
  }
  return key_from_input_bytes();
}

// Standard input that is no console: a pipe is looked at until a byte is
// there (a pipe cannot be waited on), anything else is read at once.
bool TerminalConsole::read_byte(int timeout_ms) {
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
  if (g_saved.input_kind == Input::kPipe) {
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(g_saved.input, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available > 0) break;
      if (pending_interrupt() != 0) return false;
      if (timeout_ms >= 0 && GetTickCount64() >= deadline) return false;
      wait_in_kernel(nullptr, 0, kPipePoll);
    }
  }
  unsigned char byte = 0;
  DWORD got = 0;
  if (ReadFile(g_saved.input, &byte, 1, &got, nullptr) && got == 1) {
    decoder_.push(byte);
    return true;
  }
  // End of file, a closed pipe or input that cannot be read: from now on
  // the keyboard is at end of file.
  decoder_.finish();
  at_eof_ = true;
  return false;
}

}  // namespace gm
