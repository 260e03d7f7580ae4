// The keyboard bytes a terminal sends, as PC key codes.
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gm {
namespace {

// Pushes all the bytes before taking any code, so the codes of several keys have to queue up in
// the decoder in order.
std::vector<int> decode(const std::string& bytes, bool finish = true) {
  KeyDecoder decoder;
  // The cast keeps a byte of 0x80 or more from reaching push() as a negative number where char is
  // signed.
  for (char c : bytes) decoder.push(static_cast<unsigned char>(c));
  // Marks the end of input: without it a lone ESC would stay pending and give no code.
  if (finish) decoder.finish();
  std::vector<int> codes;
  while (decoder.has_key()) codes.push_back(decoder.take_key());
  return codes;
}

// A key without a character takes two codes, a prefix of 0 or 0xE0 and then the key's own: Up is
// 0xE0, 0x48. A complete but unknown sequence collapses to 27, while a cut-off one comes out byte
// by byte, so "ESC [ 1 ;" gives four codes.
TEST(KeyDecoder, TerminalSequencesBecomePcKeyCodes) {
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

// After ESC alone the decoder cannot tell the Esc key from the start of a sequence, so it reports
// incomplete() and offers no key yet.
TEST(KeyDecoder, AnEscapeStaysPendingUntilFinished) {
  KeyDecoder decoder;
  decoder.push(0x1B);
  EXPECT_TRUE(decoder.incomplete());
  EXPECT_FALSE(decoder.has_key());
  decoder.push('[');
  // The final letter settles the sequence as Down without finish().
  decoder.push('B');
  EXPECT_FALSE(decoder.incomplete());
  EXPECT_EQ(decoder.take_key(), 0xE0);
  EXPECT_EQ(decoder.take_key(), 0x50);
  // With both codes taken the queue is empty, which take_key() reports as -1.
  EXPECT_EQ(decoder.take_key(), -1);
}

}  // namespace
}  // namespace gm
