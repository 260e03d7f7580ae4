// Turns the bytes a terminal sends for the keyboard into PC key codes.
//
// Plain keys pass as their byte; LF becomes 0x0D, as Enter gives on the PC.
// A function or cursor key arrives as an escape sequence (xterm, VT220,
// rxvt and Linux console forms, with or without modifiers) and becomes two
// codes: 0 and the scan code for F1 to F12 (0x3B-0x44, 0x85, 0x86), 0xE0
// and the scan code for the grey cursor block (Up 0x48, Down 0x50, Left
// 0x4B, Right 0x4D, Home 0x47, End 0x4F, PgUp 0x49, PgDn 0x51, Ins 0x52,
// Del 0x53). A sequence that names no such key is still a key press: ESC.
// A lone ESC stays pending until more bytes come or the caller decides
// that none will (finish()).
#pragma once

#include <deque>
#include <string>

namespace gm {

class KeyDecoder {
 public:
  // Feeds one byte from the terminal.
  void push(unsigned char byte);
  // True while the bytes fed so far may be the start of a longer sequence.
  bool incomplete() const { return !partial_.empty(); }
  // No more bytes are coming for the pending sequence: a lone ESC is ESC,
  // a cut-off sequence is ESC followed by its other bytes as keys.
  void finish();
  bool has_key() const { return !keys_.empty(); }
  // The next code; -1 when none is decoded.
  int take_key();

 private:
  void complete_csi();
  void complete_ss3(char final_byte);
  void emit_pair(int prefix, int scan_code);

  std::string partial_;  // an escape sequence so far, ESC first
  std::deque<int> keys_;
};

}  // namespace gm
