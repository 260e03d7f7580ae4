// A ConsoleDevice for tests: an 80x25 text screen (or any other size) that
// shows what a person would see, and a keyboard that plays queued keys.
//
// It interprets exactly the escape sequences the console services write:
//   ESC[H        cursor home           ESC[r;cH   cursor to column c, row r
//   ESC[2J       erase the screen      ESC[K      erase to the end of the line
//   ESC[?25l/h   hide / show cursor    ESC[n q    cursor shape (0 normal, 2 solid)
//   ESC[1m       high intensity        ESC[0m, ESC[22m  normal intensity
// and plain text: CR, LF (a new line at column 1, as a terminal that maps
// LF to CR LF), TAB (next multiple of 8), BS, BEL (counted as a bell),
// UTF-8 characters one cell each, autowrap at the right edge and scrolling
// at the bottom. Any other escape sequence or control byte fails the test.
//
// With set_terminal(false) it models standard output that is not a
// terminal: the text is still laid out, but an escape sequence or a bell
// fails the test, since none may be written there.
//
//   ScreenModel screen;
//   RecordingClock clock;
//   Console console(screen, clock);
//   screen.press("x");
//   run_demonstration(..., console);
//   EXPECT_EQ(screen.row(1), "Press any key to continue.....");
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_device.h"

namespace gm {

struct CursorPosition {
  int column = 1;  // from 1
  int row = 1;     // from 1
  bool operator==(const CursorPosition&) const = default;
};

class ScreenModel : public ConsoleDevice {
 public:
  explicit ScreenModel(int columns = 80, int rows = 25);

  // ConsoleDevice.
  void write(std::string_view bytes) override;
  bool is_terminal() const override { return terminal_; }
  bool utf8() const override { return utf8_; }
  ScreenSize size() const override { return {columns_, rows_}; }
  bool key_waiting() override;
  int read_key() override;
  void bell() override;

  // The window made `columns` x `rows`, as a person dragging its corner
  // would: what fits stays in place, the rest is cut; the cursor is kept
  // inside.
  void resize(int columns, int rows);

  // Settings; both true by default.
  void set_terminal(bool terminal) { terminal_ = terminal; }
  void set_utf8(bool utf8) { utf8_ = utf8; }

  // The screen. Rows count from 1; a row outside the screen is "".
  // row() trims trailing blanks, row_cells() gives all `columns` cells.
  std::string row(int n) const;
  std::string row_cells(int n) const;
  // Every row, trimmed, each followed by "\n"; trailing empty rows dropped.
  std::string screen_text() const;
  // The characters of row n shown in high intensity, others as blanks, trimmed.
  std::string high_intensity_row(int n) const;
  // How many cells of the whole screen are in high intensity.
  int high_intensity_cells() const;
  bool high_intensity() const { return high_; }  // the current writing intensity
  CursorPosition cursor() const { return cursor_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // DECSCUSR value last set, 0 default
  int bells() const { return bells_; }
  int clears() const { return clears_; }
  // Every byte written, escape sequences included.
  const std::string& raw() const { return raw_; }

  // The keyboard. Codes are PC key codes: press("\0;"sv) is F1.
  void press(std::string_view codes);
  void press_codes(std::initializer_list<int> codes);
  // Once the queued keys are taken, standard input is at end of file:
  // a key is waiting at every poll except the first one after each take,
  // and each take gives 0x0D (so flushing loops end and key waits pass).
  void press_at_eof() { at_eof_ = true; }
  // Called at every key_waiting() and whenever read_key() finds no key,
  // before the queue is looked at: a test presses keys "later" from here.
  void on_key_poll(std::function<void(ScreenModel&)> hook) { hook_ = std::move(hook); }
  int keys_waiting() const { return static_cast<int>(keys_.size()); }
  int key_polls() const { return key_polls_; }
  int keys_taken() const { return keys_taken_; }

 private:
  struct Cell {
    std::string glyph = " ";
    bool high = false;
  };
  void put_glyph(std::string glyph);
  void control(unsigned char byte);
  void escape(const std::string& sequence);
  void new_line();
  void erase(int row, int from_column);
  Cell& at(int column, int row) { return cells_[(row - 1) * columns_ + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells_[(row - 1) * columns_ + (column - 1)]; }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  CursorPosition cursor_;
  bool pending_wrap_ = false;
  bool high_ = false;
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  int bells_ = 0;
  int clears_ = 0;
  bool terminal_ = true;
  bool utf8_ = true;
  std::string raw_;
  std::string partial_;  // an escape sequence or UTF-8 character split across writes

  std::deque<int> keys_;
  bool at_eof_ = false;
  bool eof_key_shown_ = true;
  std::function<void(ScreenModel&)> hook_;
  int key_polls_ = 0;
  int keys_taken_ = 0;
};

}  // namespace gm
