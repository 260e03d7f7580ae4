// The Windows console backend in a real console: the console API screen
// that stands in for virtual-terminal processing, and the keyboard as PC
// key codes. It needs a console on standard input and output, so it is not
// run by ctest of the Windows build: tests/windows_e2e runs it under Wine
// in a terminal, types the keys and checks that it passed.
#include "platform/backends/console_api_screen_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "platform/terminal_console.h"

namespace gm {
namespace {

class ConsoleApiScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(out_, &mode)) << "standard output must be a console";
  }

  // The text of row `row` (from 1) of the window, trailing blanks trimmed.
  std::wstring row(int row) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out_, &info);
    wchar_t cells[256] = {};
    DWORD read = 0;
    const COORD at{info.srWindow.Left, static_cast<SHORT>(info.srWindow.Top + row - 1)};
    ReadConsoleOutputCharacterW(out_, cells, static_cast<DWORD>(info.dwSize.X), at, &read);
    std::wstring text(cells, read);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
  }
  COORD cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out_, &info);
    return {static_cast<SHORT>(info.dwCursorPosition.X - info.srWindow.Left),
            static_cast<SHORT>(info.dwCursorPosition.Y - info.srWindow.Top)};
  }
  WORD attributes_at(int column, int row_number) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out_, &info);
    WORD attribute = 0;
    DWORD read = 0;
    ReadConsoleOutputAttribute(out_, &attribute, 1,
                               {static_cast<SHORT>(info.srWindow.Left + column - 1),
                                static_cast<SHORT>(info.srWindow.Top + row_number - 1)},
                               &read);
    return attribute;
  }
  bool cursor_visible() {
    CONSOLE_CURSOR_INFO info{};
    GetConsoleCursorInfo(out_, &info);
    return info.bVisible != 0;
  }

  HANDLE out_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleApiScreenTest, TheConsolesSequencesAsConsoleCalls) {
  ConsoleApiScreen screen(out_);
  // As caldump's screens write them: clear, cursor off, high intensity,
  // a box character, positions, clear to end of line.
  screen.write("\x1b[H\x1b[2J\x1b[?25l\x1b[1m\xe2\x95\x94\xe2\x95\x90 title\x1b[0m\n");
  EXPECT_EQ(row(1), L"\u2554\u2550 title");
  EXPECT_FALSE(cursor_visible());
  EXPECT_NE(attributes_at(1, 1) & FOREGROUND_INTENSITY, 0);
  screen.write("plain\x1b[5;10Hat 10,5\x1b[3;1Hxxxxxxxx\x1b[3;4H\x1b[K");
  EXPECT_NE(row(2).find(L"plain"), std::wstring::npos);
  EXPECT_EQ(attributes_at(1, 2) & FOREGROUND_INTENSITY, 0) << "normal after ESC [0m";
  EXPECT_EQ(row(5), std::wstring(9, L' ') + L"at 10,5");
  EXPECT_EQ(row(3), L"xxx") << "cleared from the cursor on";
  EXPECT_EQ(cursor().X, 3);
  EXPECT_EQ(cursor().Y, 2);
  // A sequence cut between two writes still counts.
  screen.write("\x1b[7;");
  screen.write("2Hcut");
  EXPECT_EQ(row(7), L" cut");
  screen.write("\x1b[?25h");
  EXPECT_TRUE(cursor_visible());
}

// Run alone, with the keys typed once it says it is ready: F1, Up, a,
// Enter.
TEST(ConsoleKeys, DISABLED_FunctionAndCursorKeysAsPcCodes) {
  TerminalConsole console;
  std::fputs("keys ready\n", stdout);
  std::fflush(stdout);
  const int expected[] = {0x00, 0x3B, 0xE0, 0x48, 'a', 0x0D};
  for (int code : expected) EXPECT_EQ(console.read_key(), code);
  EXPECT_FALSE(console.key_waiting());
}

}  // namespace
}  // namespace gm
