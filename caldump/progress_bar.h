// The one-line progress bar while a channel is unloaded: the channel, a
// bar, bytes done of bytes due and the time left.
//
// Drawn only in display mode, only when standard output is a terminal,
// and only while the terminal has the columns the text needs (73), so
// that it never wraps; otherwise every call here does nothing. Where the
// terminal has row 24 the bar stands there, below every message, and
// after each drawing the cursor goes back to the row the messages are
// printed on. A terminal with fewer rows, which scrolls the messages past
// where row 24 would be, gets the bar on the line the cursor stands on,
// where the next message will be printed: always in view. end_progress()
// blanks exactly what was drawn; it is safe to call when no bar is shown.
#pragma once

#include <string>

#include "platform/monotonic_clock.h"

namespace gm::caldump {

struct Caldump;

inline constexpr int kProgressRow = 24;

struct ProgressState {
  bool active = false;  // a bar is being kept for the current channel
  unsigned done = 0;    // byte exchanges made
  unsigned due = 0;     // byte exchanges the unload will make
  MonotonicClock::TimePoint started;
  std::string shown;            // the text of the bar on the screen now; empty when none is
  bool on_cursor_line = false;  // `shown` stands on the cursor's line, not row 24
};

// Starts a bar for channel CHANNEL with `due` byte exchanges to make.
void begin_progress(Caldump& cd, unsigned due);
// One more byte read.
void advance_progress(Caldump& cd);
// `bytes` fewer are due than planned (a meter EEPROM of the older layout).
void shrink_progress(Caldump& cd, unsigned bytes);
// Erases the bar and stops keeping it.
void end_progress(Caldump& cd);
// A message is about to be printed at the cursor: a bar on the cursor's
// line is blanked first (true when there was one), and redraw_progress()
// draws it again on the line below once the message is out. A bar on
// row 24 stays where it is.
bool lift_progress(Caldump& cd);
void redraw_progress(Caldump& cd);

// The bar's text, at most 79 characters (CP437 blocks): for tests and the
// drawing above. `seconds_left` < 0 shows as "--:--".
std::string progress_text(char channel, unsigned done, unsigned due, int seconds_left);

}  // namespace gm::caldump
