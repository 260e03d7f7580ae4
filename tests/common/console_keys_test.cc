// The keyboard side of the console: PC key codes from terminal bytes, and
// the key-wait and flush idioms the programs build on kbhit and getch.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/console.h"
#include "platform/interrupts.h"
#include "platform/terminal_keys.h"
#include "tests/support/recording_clock.h"
#include "tests/support/screen_model.h"

namespace gm {
namespace {

// Gives the codes that successive getch calls would return for these terminal bytes.
std::vector<int> decode(const std::string& bytes, bool finish = true) {
  KeyDecoder decoder;
  for (char c : bytes) decoder.push(static_cast<unsigned char>(c));
  // Tells the decoder that no more bytes follow; without it a lone ESC would stay pending and
  // yield no key.
  if (finish) decoder.finish();
  std::vector<int> codes;
  while (decoder.has_key()) codes.push_back(decoder.take_key());
  return codes;
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeyCodes) {
  // Function keys become 0 and a scan code, cursor and editing keys 0xE0 and a scan code. Shift
  // and Ctrl are dropped, so Shift-F1 equals F1. The over-long case gives up after 16 bytes, ESC,
  // '[' and fourteen '1's, which become one ESC; the other six '1's and the '~' then count as
  // typed keys.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"letters and digits", "aZ7 ", {'a', 'Z', '7', ' '}},
      {"Enter as CR or LF", "\r\n", {0x0D, 0x0D}},
      {"F1 xterm", "\x1bOP", {0, 0x3B}},
      {"F4 xterm", "\x1bOS", {0, 0x3E}},
      {"F1 vt220", "\x1b[11~", {0, 0x3B}},
      {"F1 linux console", "\x1b[[A", {0, 0x3B}},
      {"F5 linux console", "\x1b[[E", {0, 0x3F}},
      {"F5", "\x1b[15~", {0, 0x3F}},
      {"F6", "\x1b[17~", {0, 0x40}},
      {"F10", "\x1b[21~", {0, 0x44}},
      {"F11", "\x1b[23~", {0, 0x85}},
      {"F12", "\x1b[24~", {0, 0x86}},
      {"Shift-F1", "\x1b[1;2P", {0, 0x3B}},
      {"Up", "\x1b[A", {0xE0, 0x48}},
      {"Down application mode", "\x1bOB", {0xE0, 0x50}},
      {"Right", "\x1b[C", {0xE0, 0x4D}},
      {"Ctrl-Left", "\x1b[1;5D", {0xE0, 0x4B}},
      {"Home", "\x1b[H", {0xE0, 0x47}},
      {"End vt220", "\x1b[4~", {0xE0, 0x4F}},
      {"Ins", "\x1b[2~", {0xE0, 0x52}},
      {"Del", "\x1b[3~", {0xE0, 0x53}},
      {"PgUp", "\x1b[5~", {0xE0, 0x49}},
      {"PgDn", "\x1b[6~", {0xE0, 0x51}},
      {"keys around a sequence", "x\x1b[Ay", {'x', 0xE0, 0x48, 'y'}},
      {"lone ESC", "\x1b", {27}},
      {"ESC then a letter (Alt)", "\x1bx", {27, 'x'}},
      {"two ESCs", "\x1b\x1b", {27, 27}},
      {"unknown sequence is one key", "\x1b[99~q", {27, 'q'}},
      {"cut-off sequence", "\x1b[1;", {27, '[', '1', ';'}},
      {"over-long sequence",
       "\x1b[" + std::string(20, '1') + "~",
       {27, '1', '1', '1', '1', '1', '1', '~'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.codes);
  }
}

// ESC may be the key itself or the start of a sequence, so the decoder reports no key until more
// bytes or finish() decide it.
TEST(KeyDecoder, AnEscapeStaysPendingUntilFinished) {
  KeyDecoder decoder;
  decoder.push(0x1B);
  EXPECT_TRUE(decoder.incomplete());
  EXPECT_FALSE(decoder.has_key());
  decoder.push('[');
  decoder.push('B');
  EXPECT_FALSE(decoder.incomplete());
  EXPECT_EQ(decoder.take_key(), 0xE0);
  EXPECT_EQ(decoder.take_key(), 0x50);
  // -1 means that no code is waiting, which 0 could not, being the first code of a function key.
  EXPECT_EQ(decoder.take_key(), -1);
}

class ConsoleKeys : public testing::Test {
 protected:
  // An interrupt still pending would make kbhit answer for it in the next test.
  void TearDown() override { take_interrupt(); }
  ScreenModel screen_;
  RecordingClock clock_;
  // Declared last because it is built from the two members above.
  Console console_{screen_, clock_};
};

TEST_F(ConsoleKeys, KbhitLeavesTheKeyAndGetchTakesIt) {
  EXPECT_EQ(console_.kbhit(), 0);
  screen_.press_codes({0, 0x3B});
  EXPECT_NE(console_.kbhit(), 0);
  EXPECT_NE(console_.kbhit(), 0);
  EXPECT_EQ(console_.getch(), 0);
  EXPECT_NE(console_.kbhit(), 0);  // the second code of F1 is still waiting
  EXPECT_EQ(console_.getch(), 0x3B);
  EXPECT_EQ(console_.kbhit(), 0);
  EXPECT_TRUE(screen_.raw().empty());  // no echo
}

// At end of file kbhit alternates between a key and an empty poll. A flush needs the empty poll to
// stop and a key-wait needs the key, so neither loop runs for ever.
TEST_F(ConsoleKeys, WithoutAKeyboardFlushAndKeyWaitBothEnd) {
  screen_.press("ab");
  screen_.press_at_eof();
  int flushed = 0;
  // The limit of 100 makes a broken kbhit fail the test instead of hanging it.
  while (console_.kbhit() && flushed < 100) {
    console_.getch();
    ++flushed;
  }
  // Polls find a, b and the end-of-file key; the fourth is empty and ends the flush.
  EXPECT_EQ(flushed, 3);  // a, b and one end-of-file key
  int polls = 0;
  while (!console_.kbhit() && polls < 100) ++polls;
  EXPECT_EQ(polls, 0);  // the flush's last poll was the empty one
  EXPECT_EQ(console_.getch(), 0x0D);
  EXPECT_EQ(console_.kbhit(), 0);
  EXPECT_NE(console_.kbhit(), 0);
}

// A pending interrupt gives the same alternation: one kbhit answers yes to end a wait, the next
// answers no to end a flush.
TEST_F(ConsoleKeys, APendingInterruptEndsKeyWaitsAndFlushes) {
  screen_.press("ab");  // typed ahead: the interrupt must not wait behind them
  set_interrupt(SIGINT);
  EXPECT_NE(console_.kbhit(), 0);  // a wait ends
  EXPECT_EQ(console_.getch(), 0);
  int flushed = 0;
  while (console_.kbhit() && flushed < 100) {
    console_.getch();
    ++flushed;
  }
  EXPECT_EQ(flushed, 0);                   // a flush ends
  EXPECT_NE(console_.kbhit(), 0);          // and the next wait ends again
  EXPECT_EQ(pending_interrupt(), SIGINT);  // left for the program to act on
  // The keyboard was not asked even once, so the typed keys could not hold up the interrupt.
  EXPECT_EQ(screen_.key_polls(), 0);
}

TEST_F(ConsoleKeys, DelayGoesToTheClockAndSoundRingsOnce) {
  console_.sound(1000);
  console_.delay(500);
  console_.nosound();
  // Only delay reaches the clock; the sound adds no waiting time of its own.
  EXPECT_EQ(clock_.delays, std::vector<unsigned>{500});
  EXPECT_EQ(screen_.bells(), 1);
}

}  // namespace
}  // namespace gm
