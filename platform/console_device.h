// The screen and keyboard under the console services: bytes out, PC key
// codes in. Backed by the controlling terminal (ANSI/VT, termios) or, when
// standard output is not a terminal, by plain text; tests plug in a
// recording device or an 80x25 screen model.
#pragma once

#include <string_view>

namespace gm {

struct ScreenSize {
  int columns = 80;
  int rows = 25;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Writes the bytes at once (no buffering survives the call).
  virtual void write(std::string_view bytes) = 0;
  // True when escape sequences may be written (standard output is a terminal).
  virtual bool is_terminal() const = 0;
  // True when box characters may be written as UTF-8.
  virtual bool utf8() const = 0;
  // The screen's size; 80x25 when it cannot be told.
  virtual ScreenSize size() const = 0;
  // True while a key code can be read without waiting; asking takes no
  // key. Standard input at end of file counts as a key that is waiting at
  // every poll except the first one after each read_key(), so that a loop
  // flushing typed-ahead keys ends while key waits still pass. False while
  // an interrupt is pending, as read_key() would then read nothing.
  virtual bool key_waiting() = 0;
  // The next PC key code (0 to 255), waiting for one if none is there; a
  // function or cursor key yields 0 (or 0xE0), then its scan code. At end
  // of file: 0x0D, at once. Returns early with 0 once an interrupt is pending.
  virtual int read_key() = 0;
  // True once no key can come again: standard input at end of file, or
  // unreadable, or a terminal that hung up. Known once a key_waiting() or
  // read_key() has met it.
  virtual bool keys_ended() const { return false; }
  // True once the terminal the keys come from has hung up (closed, as by a
  // dropped connection), as against input that merely ended; implies
  // keys_ended().
  virtual bool hung_up() const { return false; }
  // The terminal bell; nothing when standard output is not a terminal.
  virtual void bell() = 0;
  // The speaker: sounds `hertz` until silence(). A device without a
  // speaker rings its bell once instead (the default).
  virtual void tone(unsigned hertz) {
    (void)hertz;
    bell();
  }
  virtual void silence() {}
};

}  // namespace gm
