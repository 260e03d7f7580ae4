// The console services over a screen model: their output (escape
// sequences on a terminal, text alone on a file or pipe) and the key-wait
// and flush idioms the programs build on kbhit and getch.
#include "common/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "platform/interrupts.h"
#include "tests/support/recording_clock.h"
#include "tests/support/screen_model.h"

namespace gm {
namespace {

TEST(ConsoleOutput, ScreenOperationsWriteTheirSequencesOnlyOnATerminal) {
  // gotoxy takes column then row, while the sequence has row then column: gotoxy(12, 9) gives
  // "9;12H". An unknown cursor shape writes nothing, and the pitch given to sound leaves no mark
  // in the output.
  const struct {
    const char* name;
    std::function<void(Console&)> operation;
    std::string on_terminal;
  } cases[] = {
      {"clrscr", [](Console& c) { c.clrscr(); }, "\x1b[H\x1b[2J"},
      {"gotoxy", [](Console& c) { c.gotoxy(12, 9); }, "\x1b[9;12H"},
      {"clreol", [](Console& c) { c.clreol(); }, "\x1b[K"},
      {"highvideo", [](Console& c) { c.highvideo(); }, "\x1b[1m"},
      {"normvideo", [](Console& c) { c.normvideo(); }, "\x1b[0m"},
      {"hidden cursor", [](Console& c) { c._setcursortype(_NOCURSOR); }, "\x1b[?25l"},
      {"solid cursor", [](Console& c) { c._setcursortype(_SOLIDCURSOR); }, "\x1b[?25h\x1b[2 q"},
      {"normal cursor", [](Console& c) { c._setcursortype(_NORMALCURSOR); }, "\x1b[?25h\x1b[0 q"},
      {"unknown cursor shape", [](Console& c) { c._setcursortype(7); }, ""},
      {"sound", [](Console& c) { c.sound(1000); }, "\a"},
      {"nosound", [](Console& c) { c.nosound(); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool terminal : {true, false}) {
      ScreenModel screen;
      screen.set_terminal(terminal);
      RecordingClock clock;
      Console console(screen, clock);
      c.operation(console);
      EXPECT_EQ(screen.raw(), terminal ? c.on_terminal : "") << "terminal " << terminal;
    }
  }
}

TEST(ConsoleOutput, LogoThenCleanedErrorAreaAsAPersonSeesIt) {
  ScreenModel screen;
  RecordingClock clock;
  Console console(screen, clock);
  // Written straight to the screen, past the console, so that clrscr has something to remove.
  screen.write("left over from the shell\n");

  console.clrscr();
  console._setcursortype(_NOCURSOR);
  console.highvideo();
  console.printf("  \xC9\xCD\xBB\n  \xC8\xCD\xBC\n");
  console.normvideo();
  console.printf("PORT = COM%1d, BAUD = %4d, PARITY = %1c\n", 1, 300, 'N');
  for (int row = 3; row <= 5; ++row) console.printf("line %d\tend\n", row);
  for (int row = 4; row <= 23; ++row) {
    console.gotoxy(1, row);
    console.clreol();
  }
  console.gotoxy(1, 4);
  console.printf("error %04x %04X", 0xbeef, 0xbeef);

  EXPECT_EQ(screen.screen_text(),
            "  ╔═╗\n"
            "  ╚═╝\n"
            "PORT = COM1, BAUD =  300, PARITY = N\n"
            "error beef BEEF\n");
  EXPECT_EQ(screen.high_intensity_row(1), "  ╔═╗");
  EXPECT_EQ(screen.high_intensity_row(3), "");
  // Three box characters on each of two rows; the blanks before them do not count.
  EXPECT_EQ(screen.high_intensity_cells(), 6);
  EXPECT_FALSE(screen.cursor_visible());
  // "error beef BEEF" is 15 characters from column 1, which leaves the cursor at column 16.
  EXPECT_EQ(screen.cursor(), (CursorPosition{16, 4}));
}

TEST(ConsoleOutput, TabsReachTheNextStopAndClreolKeepsTheCursor) {
  ScreenModel screen;
  RecordingClock clock;
  Console console(screen, clock);
  console.printf("Command sent = %s\t GM response = %s\n", "ME100000000", "ME1+0.0012");
  console.printf("abcdef");
  console.gotoxy(3, 2);
  console.clreol();
  // The text before the tab is 26 characters long, so the tab moves on to 32, six blanks; the
  // space before "GM" makes seven.
  EXPECT_EQ(screen.row(1), "Command sent = ME100000000       GM response = ME1+0.0012");
  // Erasing starts at the cursor's own column: from column 3 on, "cdef" goes and "ab" stays.
  EXPECT_EQ(screen.row(2), "ab");
  EXPECT_EQ(screen.cursor(), (CursorPosition{3, 2}));
}

TEST(ConsoleOutput, Cp437TextBecomesUtf8OrAsciiStandIns) {
  const struct {
    std::string cp437;
    std::string utf8;
    std::string ascii;
  } cases[] = {
      {"\xC9\xCD\xCD\xBB", "╔══╗", "+==+"},
      {"\xBA  \xBA", "║  ║", "|  |"},
      {"\xC8\xCD\xBC", "╚═╝", "+=+"},
      {"\xDA\xC4\xBF\xB3\xC0\xD9", "┌─┐│└┘", "+-+|++"},
      {"\xB0\xB1\xB2\xDB", "░▒▓█", "####"},
      {"caf\x82 \x9D \xF8 \xF1 \xE6", "café ¥ ° ± µ", "cafe Y o + u"},
      {"plain ASCII ~!\t\r\n", "plain ASCII ~!\t\r\n", "plain ASCII ~!\t\r\n"},
      // A reply from the line may hold control bytes: never a terminal command.
      {"\x1b[2J\x7F\x01", "←[2J⌂☺", "?[2J??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    for (bool utf8 : {true, false}) {
      for (bool terminal : {true, false}) {
        ScreenModel screen;
        screen.set_utf8(utf8);
        screen.set_terminal(terminal);
        RecordingClock clock;
        Console console(screen, clock);
        // The result counts the CP437 characters, not the bytes written: "╔══╗" returns 4 although
        // it takes 12 bytes in UTF-8.
        EXPECT_EQ(console.printf("%s", c.cp437.c_str()), static_cast<int>(c.cp437.size()));
        // The character set alone decides the conversion; a file or pipe gets the same text as a
        // terminal.
        EXPECT_EQ(screen.raw(), utf8 ? c.utf8 : c.ascii);
      }
    }
  }
}

TEST(ConsoleOutput, LongTextIsWrittenWhole) {
  ScreenModel screen;
  screen.set_terminal(false);
  RecordingClock clock;
  Console console(screen, clock);
  // Long enough to show up a formatting buffer of a few kilobytes; the two brackets make the
  // expected count 5002.
  std::string long_text(5000, 'x');
  EXPECT_EQ(console.printf("<%s>", long_text.c_str()), 5002);
  EXPECT_EQ(screen.raw(), "<" + long_text + ">");
}

TEST(ConsoleOutput, PositionsOutsideTheScreenAreIgnored) {
  // A position must lie within both the terminal and 80x25. Column 81 is refused even on a
  // 132-column terminal, and column 41 on a 40-column one.
  const struct {
    int columns, rows;  // the terminal's size
    int x, y;
    bool moves;
  } cases[] = {
      {80, 25, 1, 1, true},    {80, 25, 80, 25, true},  {80, 25, 0, 5, false},
      {80, 25, 81, 5, false},  {80, 25, 5, 26, false},  {80, 25, 5, -1, false},
      {132, 50, 81, 5, false}, {132, 50, 5, 26, false}, {40, 10, 40, 10, true},
      {40, 10, 41, 1, false},  {40, 10, 1, 11, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " at " << c.x << "," << c.y);
    ScreenModel screen(c.columns, c.rows);
    RecordingClock clock;
    Console console(screen, clock);
    console.gotoxy(c.x, c.y);
    // An ignored position writes nothing at all, rather than being moved to the nearest edge.
    EXPECT_EQ(!screen.raw().empty(), c.moves);
    if (c.moves) {
      EXPECT_EQ(screen.cursor(), (CursorPosition{c.x, c.y}));
    }
  }
}

TEST(ScreenModelLayout, ScrollsAtTheBottomAndWrapsAtTheRightEdge) {
  ScreenModel screen;
  for (int line = 1; line <= 25; ++line) screen.write("line " + std::to_string(line) + "\n");
  EXPECT_EQ(screen.row(1), "line 2");
  EXPECT_EQ(screen.row(24), "line 25");
  EXPECT_EQ(screen.row(25), "");

  ScreenModel wrapped;
  // "next" and 78 dashes are 82 characters: row 2 takes 80 of them, and the last two dashes run on
  // into row 3 before "xyz".
  wrapped.write(std::string(80, '*') + "\nnext" + std::string(78, '-') + "xyz");
  EXPECT_EQ(wrapped.row(1), std::string(80, '*'));  // a full line then "\n": no empty row
  EXPECT_EQ(wrapped.row(2), "next" + std::string(76, '-'));
  EXPECT_EQ(wrapped.row(3), "--xyz");
}

class ConsoleKeys : public testing::Test {
 protected:
  // A pending interrupt outlives the console that saw it, so it is taken here to keep it from the
  // next test.
  void TearDown() override { take_interrupt(); }
  ScreenModel screen_;
  RecordingClock clock_;
  // Must stay below screen_ and clock_: members are built in order of declaration, and this one is
  // built from both.
  Console console_{screen_, clock_};
};

TEST_F(ConsoleKeys, KbhitLeavesTheKeyAndGetchTakesIt) {
  EXPECT_EQ(console_.kbhit(), 0);
  // A function key arrives as two codes, a 0 and then the key's own code, and takes two getch
  // calls.
  screen_.press_codes({0, 0x3B});
  EXPECT_NE(console_.kbhit(), 0);
  EXPECT_NE(console_.kbhit(), 0);
  EXPECT_EQ(console_.getch(), 0);
  EXPECT_NE(console_.kbhit(), 0);  // the second code of F1 is still waiting
  EXPECT_EQ(console_.getch(), 0x3B);
  EXPECT_EQ(console_.kbhit(), 0);
  EXPECT_TRUE(screen_.raw().empty());  // no echo
}

TEST_F(ConsoleKeys, WithoutAKeyboardFlushAndKeyWaitBothEnd) {
  screen_.press("ab");
  screen_.press_at_eof();
  int flushed = 0;
  // A flush ends when kbhit returns 0, a key wait when it does not. The limit of 100 turns a loop
  // that would never end into a failed check.
  while (console_.kbhit() && flushed < 100) {
    console_.getch();
    ++flushed;
  }
  EXPECT_EQ(flushed, 3);  // a, b and one end-of-file key
  int polls = 0;
  while (!console_.kbhit() && polls < 100) ++polls;
  EXPECT_EQ(polls, 0);  // the flush's last poll was the empty one
  EXPECT_EQ(console_.getch(), 0x0D);
  // At end of file, kbhit reports nothing once after a key is taken and then a key again. That
  // lets a flush and a key wait both finish, whichever comes next; the key itself reads as a
  // carriage return.
  EXPECT_EQ(console_.kbhit(), 0);
  EXPECT_NE(console_.kbhit(), 0);
}

TEST_F(ConsoleKeys, APendingInterruptEndsKeyWaitsAndFlushes) {
  screen_.press("ab");  // typed ahead: the interrupt must not wait behind them
  set_interrupt(SIGINT);
  EXPECT_NE(console_.kbhit(), 0);  // a wait ends
  // This 0 stands for the interrupt, not for a typed key: "a" and "b" are still unread.
  EXPECT_EQ(console_.getch(), 0);
  int flushed = 0;
  while (console_.kbhit() && flushed < 100) {
    console_.getch();
    ++flushed;
  }
  // The getch above makes the next kbhit return 0, so the loop body never runs.
  EXPECT_EQ(flushed, 0);                   // a flush ends
  EXPECT_NE(console_.kbhit(), 0);          // and the next wait ends again
  EXPECT_EQ(pending_interrupt(), SIGINT);  // left for the program to act on
  // The interrupt is looked at before the keyboard, which was not polled once in this test.
  EXPECT_EQ(screen_.key_polls(), 0);
}

TEST_F(ConsoleKeys, DelayGoesToTheClockAndSoundRingsOnce) {
  console_.sound(1000);
  console_.delay(500);
  console_.nosound();
  // The 500 reaches the clock unchanged and as the sole delay, so sound adds no wait of its own.
  EXPECT_EQ(clock_.delays, std::vector<unsigned>{500});
  EXPECT_EQ(screen_.bells(), 1);
}

}  // namespace
}  // namespace gm
