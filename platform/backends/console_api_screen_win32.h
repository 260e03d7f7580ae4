// The console services' screen sequences carried out through the Windows
// console API, for a console without virtual-terminal processing (before
// Windows 10).
//
// The console writes a fixed handful of ECMA-48 and DEC sequences
// (common/console.cc); this turns exactly those into console API calls on
// one screen buffer, positions counted from the top left of its window:
//   ESC [ H, ESC [ 2 J      cursor home, whole buffer blank (as cls)
//   ESC [ row ; col H       cursor to that cell of the window
//   ESC [ K                 blank from the cursor to the end of its line
//   ESC [ ? 25 l / h        cursor hidden / shown
//   ESC [ 0 q, ESC [ 2 q    cursor shape as found / a solid block
//   ESC [ 1 m, ESC [ 0 m    high intensity on / the attributes as found
// Any other sequence is dropped. Text between them is UTF-8 and is
// written as Unicode, so the box characters show whatever the code page.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace gm {

class ConsoleApiScreen {
 public:
  // Takes the attributes and cursor shape `screen` has now as the ones
  // to go back to.
  explicit ConsoleApiScreen(HANDLE screen);

  // Writes `bytes`, carrying out the sequences above. A sequence cut at
  // the end of `bytes` is kept for the next call.
  void write(std::string_view bytes);

 private:
  void text(std::string_view utf8);
  void sequence(const std::string& body, char final_byte);
  void blank(COORD from, DWORD cells);

  HANDLE screen_;
  WORD attributes_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  CONSOLE_CURSOR_INFO cursor_{25, TRUE};
  std::string pending_;  // an escape sequence not yet complete
};

}  // namespace gm
