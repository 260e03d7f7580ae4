// The PC console services the programs use (conio semantics): an 80x25
// text screen, the keyboard, a millisecond delay and the speaker.
//
// Text given to printf() is CP437, as on the PC: the box characters
// 0xB3-0xDA and the rest of the upper half are shown as their Unicode
// equivalents (UTF-8), or as ASCII stand-ins under a locale that is not
// UTF-8 (the table and the stand-ins: common/cp437.h). Control bytes other
// than BEL, BS, TAB, LF and CR are shown as glyphs, never passed to the
// terminal. Every print is written at once.
//
// Over a terminal the screen operations are ANSI/VT sequences and the
// keyboard is read in non-canonical, no-echo mode; when standard output is
// not a terminal only the text is written and the screen operations write
// nothing. The device behind it (ConsoleDevice) restores the terminal on
// every way out; this class holds no terminal state of its own.
#pragma once

#include <cstdarg>
#include <string_view>

#include "platform/clock.h"
#include "platform/console_device.h"

namespace gm {

// _setcursortype() shapes.
inline constexpr int _NOCURSOR = 0;
inline constexpr int _SOLIDCURSOR = 1;
inline constexpr int _NORMALCURSOR = 2;

class Console {
 public:
  Console(ConsoleDevice& device, Clock& clock);

  // Whole screen blank, cursor at column 1, row 1.
  void clrscr();
  // Formatted text at the cursor, shown at once. "\n" starts the next
  // line (the screen scrolls at the bottom row), "\t" moves to the next
  // tab stop. Returns the number of characters written, as printf does.
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprintf(const char* format, va_list args);
  // Writes `text` as printf("%s") would.
  void puts_raw(std::string_view text);
  // Writes text the person typed (a file name) in their own character
  // set, not as CP437; only what could act on the terminal becomes '?'
  // (common/typed_text.h).
  void puts_as_typed(std::string_view text);
  // True while the cursor stands at the start of a line as far as this
  // console's own output tells: nothing written yet, or the last text
  // ended in a line end, or the screen was cleared or the cursor put in
  // column 1. What another writer (standard error) put on the same
  // terminal is not known.
  bool at_line_start() const { return at_line_start_; }

  // Non-zero while a key is waiting; the key stays waiting. Standard input
  // at end of file counts as a key that is waiting at every poll but the
  // first after each getch(), so key waits pass and flushing loops end.
  // Also non-zero while an interrupt is pending (pending_interrupt()), so
  // that "while (!kbhit())" ends and the program gets to act on it.
  int kbhit();
  // Takes one key without echo, waiting if none is there. A function or
  // cursor key gives two codes: 0 and its scan code for F1-F12, 0xE0 and
  // its scan code for the cursor block. Enter gives 0x0D, end of file
  // 0x0D, a pending interrupt 0 at once.
  int getch();

  // Returns after `ms` milliseconds (earlier once an interrupt is pending).
  void delay(unsigned ms);
  // The clock the delays sleep on, for what measures time.
  MonotonicClock& time() { return clock_.monotonic(); }
  // The speaker, where the device has one (Beep() on Windows) sounds
  // from sound() until nosound(). A terminal has none: sound() rings its
  // bell once (on a terminal only) whatever the frequency, and nosound()
  // does nothing.
  void sound(unsigned hertz);
  void nosound();

  // 0 hidden, 1 solid (a steady block), 2 normal (shown, the terminal's
  // own shape). Any other value is ignored.
  void _setcursortype(int shape);
  // Column and row counted from 1; positions outside the screen are
  // ignored, as conio does.
  void gotoxy(int column, int row);
  // Blank from the cursor to the end of its line; the cursor stays.
  void clreol();
  // Text written after highvideo() is bold (high intensity) until
  // normvideo() resets the attributes.
  void highvideo();
  void normvideo();

  ConsoleDevice& device() { return device_; }

 private:
  ConsoleDevice& device_;
  Clock& clock_;
  bool interrupt_key_taken_ = false;  // getch() took the key a pending interrupt shows
  bool at_line_start_ = true;
};

}  // namespace gm
