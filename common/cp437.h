// The PC's character set (code page 437) shown on a modern terminal.
//
// The programs' texts are CP437, as on the PC. cp437_to_display() gives the
// bytes to write: every byte from 0x80 to 0xFF as its Unicode character in
// UTF-8, or under a locale that is not UTF-8 as an ASCII stand-in:
//   box corners and junctions (╔ ╗ ╚ ╝ ┌ ┼ ╬ ...)  '+'
//   double and single horizontals (═ ─)          '=' '-'
//   verticals (║ │)                              '|'
//   shades and blocks (░ ▒ ▓ █ ▄ ▌ ▐ ▀ ■)         '#'
//   accented letters                              the plain letter (é 'e', Ñ 'N')
//   Greek letters and symbols                     a look-alike (ß 'B', ± '+', ° 'o')
// ASCII 0x20-0x7E passes unchanged, and so do the controls the screen acts
// on: BEL, BS, TAB, LF and CR. Every other control byte (ESC among them)
// and DEL are shown as their CP437 glyphs (← for ESC) or '?', so text that
// came from the line can never become a terminal command.
#pragma once

#include <string>
#include <string_view>

namespace gm {

std::string cp437_to_display(std::string_view text, bool utf8);

// The Unicode code point that CP437 shows for `byte` (0x00 as a blank).
char32_t cp437_code_point(unsigned char byte);

}  // namespace gm
