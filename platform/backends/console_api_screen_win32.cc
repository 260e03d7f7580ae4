/*
 * Splits a byte stream into plain text and escape sequences and acts on both in the order they
 * arrive. write() hands each run of text to text() before it collects a sequence in pending_, then
 * gives a finished one to sequence(), which reads the screen's current state and makes the
 * matching API calls. The attributes and cursor shape read at construction are what the reset
 * sequences go back to.
 */
#include "platform/backends/console_api_screen_win32.h"

#include <cstdlib>

#include "platform/backends/wide_text_win32.h"

namespace gm {
namespace {

constexpr char kEsc = '\x1b';
// Longer than any sequence the console writes; a longer one is noise.
constexpr std::size_t kMaxSequence = 16;

}  // namespace

ConsoleApiScreen::ConsoleApiScreen(HANDLE screen) : screen_(screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screen_, &info)) attributes_ = info.wAttributes;
  GetConsoleCursorInfo(screen_, &cursor_);
}

void ConsoleApiScreen::write(std::string_view bytes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (pending_.empty()) {
      if (c != kEsc) continue;
      text(bytes.substr(start, i - start));
      pending_ += c;
      continue;
    }
    pending_ += c;
    start = i + 1;
    // '[' itself lies in the final-byte range tested below, so the second byte has to be dealt
    // with first.
    if (pending_.size() == 2) {
      if (c != '[') pending_.clear();  // not a sequence the console writes
      continue;
    }
    // The body leaves out ESC, '[' and the final byte: ESC[5;10H is 7 bytes, so substr(2, 4) gives
    // "5;10".
    if (c >= 0x40 && c <= 0x7E) {
      sequence(pending_.substr(2, pending_.size() - 3), c);
      pending_.clear();
    } else if (pending_.size() >= kMaxSequence) {
      pending_.clear();
    }
  }
  if (pending_.empty()) text(bytes.substr(start));
}

void ConsoleApiScreen::text(std::string_view utf8) { write_console(screen_, utf8); }

void ConsoleApiScreen::blank(COORD from, DWORD cells) {
  DWORD done = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen_, &info);
  FillConsoleOutputCharacterW(screen_, L' ', cells, from, &done);
  FillConsoleOutputAttribute(screen_, info.wAttributes, cells, from, &done);
}

void ConsoleApiScreen::sequence(const std::string& body, char final_byte) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
  const SMALL_RECT window = info.srWindow;
  switch (final_byte) {
    case 'H': {
      int row = 1, column = 1;
      if (!body.empty()) {
        row = std::atoi(body.c_str());
        const std::size_t semicolon = body.find(';');
        if (semicolon != std::string::npos) column = std::atoi(body.c_str() + semicolon + 1);
      }
      if (row < 1) row = 1;
      if (column < 1) column = 1;
      // Sequences count from 1, the API from 0 in the whole buffer: "5;10" with the window at Left
      // 0, Top 100 gives X 9, Y 104.
      COORD at{static_cast<SHORT>(window.Left + column - 1),
               static_cast<SHORT>(window.Top + row - 1)};
      SetConsoleCursorPosition(screen_, at);
      return;
    }
    case 'J':
      if (body == "2") {
        // As cls: the whole buffer blank and its top in view.
        blank({0, 0}, static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y));
        // Window edges are inclusive, so rows 100 to 124 become 0 to 24 and the size stays the
        // same.
        SMALL_RECT top{0, 0, static_cast<SHORT>(window.Right - window.Left),
                       static_cast<SHORT>(window.Bottom - window.Top)};
        SetConsoleWindowInfo(screen_, TRUE, &top);
        SetConsoleCursorPosition(screen_, {0, 0});
      }
      return;
    case 'K':
      // In an 80-column buffer with the cursor at X 30 this is 50 cells; one more would run on
      // into the next row.
      blank(info.dwCursorPosition, static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X));
      return;
    case 'l':
    case 'h':
      if (body == "?25") {
        // The API sets size and visibility together, so the current pair is read first and only
        // one of them changed.
        CONSOLE_CURSOR_INFO cursor{};
        GetConsoleCursorInfo(screen_, &cursor);
        cursor.bVisible = final_byte == 'h';
        SetConsoleCursorInfo(screen_, &cursor);
      }
      return;
    case 'q': {
      CONSOLE_CURSOR_INFO cursor{};
      GetConsoleCursorInfo(screen_, &cursor);
      // The space before 'q' is an intermediate byte and so part of the body; 100 fills the whole
      // cell.
      cursor.dwSize = body == "2 " ? 100 : cursor_.dwSize;
      SetConsoleCursorInfo(screen_, &cursor);
      return;
    }
    case 'm':
      if (body == "1") SetConsoleTextAttribute(screen_, attributes_ | FOREGROUND_INTENSITY);
      if (body == "0" || body.empty() || body == "22")
        SetConsoleTextAttribute(screen_, attributes_);
      return;
    default:
      return;
  }
}

}  // namespace gm
