// Everything caldump shows: the title screen, the link and progress
// messages, the three error texts, and the cursor shape.
//
// Every routine here does nothing in quiet mode (DISPLAY_STATUS 'N'): the
// screen is not cleared and the cursor shape is never changed. In display
// mode the texts are printed at the cursor through the console services:
//   rows 1-6 banner, 7 title, 8 empty, 9-10 link message, 11 empty,
//   12 on one row per progress message; error text 1 follows the link
//   message directly; error texts 2 and 3 start at row 9 after rows 9-23
//   are cleared. Rows 24 and 25 belong to the progress bar (on a terminal
//   without row 24 it stands on the cursor's line; caldump/progress_bar.h).
#pragma once

namespace gm::caldump {

struct Caldump;

// The row (1 to 25) the cursor stands on: every text printed here ends
// with a line end, so the column is always 1.
struct ScreenState {
  int cursor_row = 1;
};

// Clears the screen, hides the cursor, prints banner and title in high
// intensity, then normal intensity; the cursor ends at row 9.
void display_logo(Caldump& cd);

// "Establishing communications link..." with COMM + 1, BAUD, STOP,
// PARITY and LENGTH.
void display_link_message(Caldump& cd);

// The progress messages of a channel pass, for the digit in CHANNEL.
void display_channel_unload(Caldump& cd);
void display_channel_absent(Caldump& cd);
void display_probe_unload(Caldump& cd);
void display_probe_absent(Caldump& cd);
// Before each report file is opened; `channel` is the digit '1' to '3'.
void display_file_message(Caldump& cd, char channel);

// Hides the cursor, blanks rows 9 to 23, and puts the cursor at row 9.
void display_clean(Caldump& cd);

// Shows the error text of ERROR_CODE (1, 2 or 3; anything else shows
// nothing), first erasing the progress bar. Error text 3 names the three
// report file names.
void report_error(Caldump& cd);

// Gives the cursor its normal shape back, erasing the progress bar first.
void restore_cursor(Caldump& cd);

}  // namespace gm::caldump
