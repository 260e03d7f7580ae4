#include "common/console.h"

#include <cstdio>
#include <string>

#include "common/cp437.h"
#include "common/printf_text.h"
#include "common/typed_text.h"
#include "platform/interrupts.h"

namespace gm {
namespace {

// The sequences every terminal of the last decades understands (ECMA-48
// and the DEC private modes); the screen model in the tests reads the same.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
constexpr std::string_view kClearToEndOfLine = "\x1b[K";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kNormalCursor = "\x1b[?25h\x1b[0 q";
constexpr std::string_view kSolidCursor = "\x1b[?25h\x1b[2 q";
constexpr std::string_view kHighIntensity = "\x1b[1m";
constexpr std::string_view kNormalIntensity = "\x1b[0m";

// The PC text screen; a bigger terminal still shows only these.
constexpr int kColumns = 80;
constexpr int kRows = 25;

}  // namespace

Console::Console(ConsoleDevice& device, Clock& clock) : device_(device), clock_(clock) {}

void Console::clrscr() {
  if (!device_.is_terminal()) return;
  device_.write(kClearScreen);
  at_line_start_ = true;
}

int Console::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int count = vprintf(format, args);
  va_end(args);
  return count;
}

int Console::vprintf(const char* format, va_list args) {
  std::optional<std::string> text = vprintf_text(format, args);
  if (!text) return -1;
  puts_raw(*text);
  return static_cast<int>(text->size());
}

void Console::puts_raw(std::string_view text) {
  if (text.empty()) return;
  device_.write(cp437_to_display(text, device_.utf8()));
  at_line_start_ = text.back() == '\n';
}

void Console::puts_as_typed(std::string_view text) {
  if (text.empty()) return;
  device_.write(typed_text_to_display(text, device_.utf8()));
  at_line_start_ = false;  // a line end has become '?'
}

int Console::kbhit() {
  // A pending interrupt must end both key idioms: a wait ("while
  // (!kbhit())") and a flush ("while (kbhit()) getch()"). So it shows as a
  // key (code 0) that is there again after every poll that found it taken,
  // and the program gets to the point where it looks at the interrupt.
  if (pending_interrupt() != 0) {
    bool shown = !interrupt_key_taken_;
    interrupt_key_taken_ = false;
    return shown ? 1 : 0;
  }
  interrupt_key_taken_ = false;
  return device_.key_waiting() ? 1 : 0;
}

int Console::getch() {
  if (pending_interrupt() != 0) {
    interrupt_key_taken_ = true;
    return 0;
  }
  return device_.read_key();
}

void Console::delay(unsigned ms) { clock_.delay(ms); }

void Console::sound(unsigned hertz) {
  if (device_.is_terminal()) device_.tone(hertz);
}

void Console::nosound() { device_.silence(); }

void Console::_setcursortype(int shape) {
  if (!device_.is_terminal()) return;
  // Other shapes are ignored, as conio does.
  if (shape == _NOCURSOR) device_.write(kHideCursor);
  if (shape == _SOLIDCURSOR) device_.write(kSolidCursor);
  if (shape == _NORMALCURSOR) device_.write(kNormalCursor);
}

void Console::gotoxy(int column, int row) {
  if (!device_.is_terminal()) return;
  // A terminal smaller than the PC screen ignores positions it cannot show.
  ScreenSize size = device_.size();
  int last_column = size.columns < kColumns ? size.columns : kColumns;
  int last_row = size.rows < kRows ? size.rows : kRows;
  if (column < 1 || column > last_column || row < 1 || row > last_row) return;
  device_.write("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  at_line_start_ = column == 1;
}

void Console::clreol() {
  if (device_.is_terminal()) device_.write(kClearToEndOfLine);
}

void Console::highvideo() {
  if (device_.is_terminal()) device_.write(kHighIntensity);
}

void Console::normvideo() {
  if (device_.is_terminal()) device_.write(kNormalIntensity);
}

}  // namespace gm
