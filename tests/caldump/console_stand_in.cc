// Until the shared console services are in the tree, caldump's tests link
// this small ANSI rendering of them (the sequences the screen model reads).
#include <cstdio>
#include <string>

#include "common/console.h"

namespace gm {
namespace {
// Translates the box and bar characters the switch lists; other bytes pass unchanged, which keeps
// ASCII text intact.
std::string utf8_of_cp437(std::string_view text) {
  std::string out;
  // The unsigned type matters: where char is signed, 0xC9 would be negative and match no case.
  for (unsigned char c : text) {
    switch (c) {
      case 0xC9:
        out += "╔";
        break;
      case 0xCD:
        out += "═";
        break;
      case 0xBB:
        out += "╗";
        break;
      case 0xBA:
        out += "║";
        break;
      case 0xC8:
        out += "╚";
        break;
      case 0xBC:
        out += "╝";
        break;
      case 0xDB:
        out += "█";
        break;
      case 0xB0:
        out += "░";
        break;
      default:
        out += static_cast<char>(c);
    }
  }
  return out;
}
}  // namespace

Console::Console(ConsoleDevice& device, Clock& clock) : device_(device), clock_(clock) {}
void Console::clrscr() {
  // Control sequences go only to a terminal, so redirected output holds plain text.
  if (device_.is_terminal()) device_.write("\x1b[2J\x1b[H");
}
int Console::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vprintf(format, args);
  va_end(args);
  return n;
}
int Console::vprintf(const char* format, va_list args) {
  char buffer[4096];
  // The count is taken before translation, so a box character counts as 1 although it is written
  // as three UTF-8 bytes.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  puts_raw(buffer);
  return n;
}
void Console::puts_raw(std::string_view text) { device_.write(utf8_of_cp437(text)); }
int Console::kbhit() { return device_.key_waiting() ? 1 : 0; }
int Console::getch() { return device_.read_key(); }
void Console::delay(unsigned ms) { clock_.delay(ms); }
// The frequency is ignored: a call rings the bell once, and nosound has nothing to stop.
void Console::sound(unsigned) { device_.bell(); }
void Console::nosound() {}
void Console::_setcursortype(int shape) {
  if (device_.is_terminal()) device_.write(shape == _NOCURSOR ? "\x1b[?25l" : "\x1b[?25h");
}
void Console::gotoxy(int column, int row) {
  // A position outside the 80 by 25 screen is dropped and the cursor stays where it was.
  if (!device_.is_terminal() || column < 1 || row < 1 || column > 80 || row > 25) return;
  // The sequence wants the row first, the reverse of the arguments: gotoxy(5, 3) sends 3;5.
  device_.write("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}
void Console::clreol() {
  if (device_.is_terminal()) device_.write("\x1b[K");
}
void Console::highvideo() {
  if (device_.is_terminal()) device_.write("\x1b[1m");
}
void Console::normvideo() {
  // Resets every attribute, not just the bold set by highvideo.
  if (device_.is_terminal()) device_.write("\x1b[0m");
}

}  // namespace gm
