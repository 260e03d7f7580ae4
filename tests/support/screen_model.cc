/*
 * Interprets terminal output byte by byte into a grid of cells with a cursor, and plays the
 * keyboard from a queue of key codes. write() gathers a UTF-8 character or an escape sequence in
 * partial_ until it is complete, even across calls, and hands it to put_glyph() or escape();
 * single control bytes go to control(). These share the cursor and pending_wrap_, the line break
 * held back after a character in the last column. Rows and columns count from 1. Sequences and
 * control bytes the model does not know fail the running test.
 */
#include "tests/support/screen_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace gm {
namespace {

constexpr char kEsc = '\x1b';

// The length of the UTF-8 character that starts with `lead`, 0 if it is not a lead byte.
int utf8_length(unsigned char lead) {
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would pass U+10FFFF, so
  // none of them counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::string trim_right(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

ScreenModel::ScreenModel(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

void ScreenModel::resize(int columns, int rows) {
  std::vector<Cell> cells(static_cast<std::size_t>(columns * rows));
  for (int row = 1; row <= std::min(rows, rows_); ++row) {
    for (int column = 1; column <= std::min(columns, columns_); ++column) {
      // The index uses the new width: with 40 columns, column 3 of row 2 is cell 42. at() still
      // reads the old grid, so the members are replaced only after the loop.
      cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))] = at(column, row);
    }
  }
  cells_ = std::move(cells);
  columns_ = columns;
  rows_ = rows;
  cursor_.column = std::min(cursor_.column, columns);
  cursor_.row = std::min(cursor_.row, rows);
  pending_wrap_ = false;
}

void ScreenModel::write(std::string_view bytes) {
  raw_.append(bytes);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (!partial_.empty() && partial_[0] == kEsc) {
      partial_ += c;
      if (partial_.size() == 2) {
        if (c != '[') {
          ADD_FAILURE() << "escape sequence not of the form ESC [: "
                        << testing::PrintToString(partial_);
          partial_.clear();
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        // A byte from 0x40 to 0x7E ends the sequence, such as the J of ESC [2J; digits and
        // semicolons lie below that range and are collected.
        std::string sequence = partial_;
        partial_.clear();
        escape(sequence);
      } else if (byte < 0x20 || byte > 0x7E) {
        ADD_FAILURE() << "broken escape sequence " << testing::PrintToString(partial_);
        partial_.clear();
      }
      continue;
    }
    if (!partial_.empty()) {  // inside a UTF-8 character
      if ((byte & 0xC0) != 0x80) {
        ADD_FAILURE() << "broken UTF-8 character " << testing::PrintToString(partial_ + c);
        partial_.clear();
        continue;
      }
      partial_ += c;
      // The lead byte tells when the character is whole: E2 86 90 (U+2190) starts with E2, so it
      // is placed at its third byte.
      if (static_cast<int>(partial_.size()) ==
          utf8_length(static_cast<unsigned char>(partial_[0]))) {
        put_glyph(partial_);
        partial_.clear();
      }
      continue;
    }
    if (c == kEsc) {
      if (!terminal_) ADD_FAILURE() << "escape sequence written while output is not a terminal";
      partial_ = c;
    } else if (byte < 0x20 || byte == 0x7F) {
      control(byte);
    } else if (byte < 0x80) {
      put_glyph(std::string(1, c));
    } else if (utf8_length(byte) != 0) {
      partial_ = c;
    } else {
      ADD_FAILURE() << "byte " << int{byte} << " is not UTF-8: CP437 text written unconverted";
    }
  }
}

void ScreenModel::put_glyph(std::string glyph) {
  if (pending_wrap_) {
    pending_wrap_ = false;
    new_line();
  }
  // Looked up only after the held-back wrap, which moves the cursor and may scroll the grid.
  Cell& cell = at(cursor_.column, cursor_.row);
  cell.glyph = std::move(glyph);
  cell.high = high_;
  // A terminal keeps the cursor on the last column until the next
  // character, so a full line followed by "\n" does not leave an empty row.
  if (cursor_.column == columns_) {
    pending_wrap_ = true;
  } else {
    ++cursor_.column;
  }
}

void ScreenModel::control(unsigned char byte) {
  switch (byte) {
    case '\r':
      cursor_.column = 1;
      pending_wrap_ = false;
      break;
    case '\n':
      pending_wrap_ = false;
      new_line();
      break;
    case '\t':
      // Tab stops are columns 1, 9, 17 and so on: columns 1 to 8 go to 9, and column 9 goes to 17.
      // From column 75 of 80 the stop would be 81, so the cursor stays at 80.
      cursor_.column = std::min(columns_, ((cursor_.column - 1) / 8 + 1) * 8 + 1);
      pending_wrap_ = false;
      break;
    case '\b':
      if (cursor_.column > 1) --cursor_.column;
      pending_wrap_ = false;
      break;
    case '\a':
      if (!terminal_) ADD_FAILURE() << "bell written while output is not a terminal";
      ++bells_;
      break;
    default:
      ADD_FAILURE() << "control byte " << int{byte} << " written to the screen";
  }
}

// Returns to column 1 as well as moving down, so a bare LF starts a fresh line without a CR.
void ScreenModel::new_line() {
  cursor_.column = 1;
  if (cursor_.row < rows_) {
    ++cursor_.row;
    return;
  }
  // Scrolls by moving the top row to the bottom and the others up by one; the erase then keeps the
  // old top row from reappearing there.
  std::rotate(cells_.begin(), cells_.begin() + columns_, cells_.end());
  erase(rows_, 1);
}

void ScreenModel::erase(int row, int from_column) {
  for (int column = from_column; column <= columns_; ++column) at(column, row) = Cell{};
}

void ScreenModel::escape(const std::string& sequence) {
  // Never empty, since write() calls this only after a final byte, so body.back() is valid.
  const std::string body = sequence.substr(2);  // after ESC [
  int row = 0;
  int column = 0;
  int shape = 0;
  if (body == "H") {
    cursor_ = {1, 1};
  } else if (body.back() == 'H' && std::sscanf(body.c_str(), "%d;%dH", &row, &column) == 2) {
    // The sequence names the row first, the cursor the column: ESC [5;10H goes to column 10, row
    // 5. Positions off the screen are pulled to its edge, so 0 becomes 1.
    cursor_ = {std::clamp(column, 1, columns_), std::clamp(row, 1, rows_)};
  } else if (body == "2J") {
    // Clearing leaves the cursor where it is; a program that wants it at the top left must also
    // send ESC [H.
    for (int r = 1; r <= rows_; ++r) erase(r, 1);
    ++clears_;
  } else if (body == "K" || body == "0K") {
    erase(cursor_.row, cursor_.column);
  } else if (body == "?25l" || body == "?25h") {
    cursor_visible_ = body == "?25h";
  } else if (body.size() == 3 && body[1] == ' ' && body[2] == 'q' &&
             std::sscanf(body.c_str(), "%d", &shape) == 1) {
    cursor_shape_ = shape;
  } else if (body == "1m") {
    high_ = true;
  } else if (body == "0m" || body == "m" || body == "22m") {
    high_ = false;
  } else {
    ADD_FAILURE() << "unexpected escape sequence " << testing::PrintToString(sequence);
    return;
  }
  // A cursor move after a full line must cancel the held-back wrap, or the next character would
  // land a row too low.
  pending_wrap_ = false;
}

void ScreenModel::bell() {
  // Goes through write() so that the bell is both kept in raw_ and counted by control().
  if (terminal_) write("\a");
}

std::string ScreenModel::row_cells(int n) const {
  if (n < 1 || n > rows_) return "";
  std::string text;
  // Adds one glyph per column, so the text has more bytes than columns_ when a glyph is multibyte.
  for (int column = 1; column <= columns_; ++column) text += at(column, n).glyph;
  return text;
}

std::string ScreenModel::row(int n) const { return trim_right(row_cells(n)); }

std::string ScreenModel::screen_text() const {
  int last = rows_;
  while (last > 0 && row(last).empty()) --last;
  std::string text;
  for (int r = 1; r <= last; ++r) text += row(r) + "\n";
  return text;
}

std::string ScreenModel::high_intensity_row(int n) const {
  if (n < 1 || n > rows_) return "";
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const Cell& cell = at(column, n);
    // Other cells become spaces, which keeps the bright text in its own columns.
    text += cell.high ? cell.glyph : " ";
  }
  return trim_right(text);
}

int ScreenModel::high_intensity_cells() const {
  return static_cast<int>(std::count_if(cells_.begin(), cells_.end(),
                                        [](const Cell& c) { return c.high && c.glyph != " "; }));
}

void ScreenModel::press(std::string_view codes) {
  // The cast keeps codes above 127 positive: 0xE1 is queued as 225, not -31.
  for (char c : codes) keys_.push_back(static_cast<unsigned char>(c));
}

void ScreenModel::press_codes(std::initializer_list<int> codes) {
  for (int code : codes) keys_.push_back(code & 0xFF);
}

bool ScreenModel::key_waiting() {
  ++key_polls_;
  // Runs before the queue is looked at, so keys the hook presses count for this very poll.
  if (hook_) hook_(*this);
  if (!keys_.empty()) return true;
  if (!at_eof_) return false;
  // At end of file the poll right after a take sees nothing, so that a
  // loop that flushes typed-ahead keys comes to an end.
  if (!eof_key_shown_) {
    eof_key_shown_ = true;
    return false;
  }
  return true;
}

int ScreenModel::read_key() {
  // With the queue empty, the hook gets a last chance to press a key before the read fails or
  // reports end of file.
  if (keys_.empty() && hook_) hook_(*this);
  if (keys_.empty()) {
    if (!at_eof_) {
      ADD_FAILURE() << "getch() with no key pressed: the program would wait for ever";
      return 0x0D;
    }
    ++keys_taken_;
    // Makes the next poll on an empty queue answer false once, and the one after it true again.
    eof_key_shown_ = false;
    return 0x0D;
  }
  int code = keys_.front();
  keys_.pop_front();
  ++keys_taken_;
  return code;
}

}  // namespace gm
