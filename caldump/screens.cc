/*
 * Puts the title, progress messages and error texts on the console and tracks in cursor_row the
 * row where the next text starts. Each entry point does nothing unless displaying() holds, which
 * also keeps a null console from being used. Formatted text goes through show(), which moves the
 * progress bar aside, prints, and counts the line ends. A run starts with display_logo(), which
 * sets the row and hides the cursor, and ends with restore_cursor(), after any error text.
 */
#include "caldump/screens.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "caldump/banner.h"
#include "caldump/caldump.h"
#include "caldump/progress_bar.h"
#include "common/printf_text.h"

namespace gm::caldump {
namespace {

constexpr int kRows = 25;
constexpr int kMessageTop = 9;
constexpr int kMessageBottom = 23;

// Twelve lines: begun at row 12, below the link message, the text ends on row 23. A longer one
// would run into the progress bar's rows.
constexpr const char* kErrorText1 =
    "The communications link between computer and Gaussmeter could not be\n"
    " established.  The Gaussmeter must be configured for the proper baud rate,\n"
    " stop bits, parity and data length (use the COMMUNICATIONS FORMAT menu).\n"
    " Refer to the User's Manual for proper cable connections.\n"
    "\n"
    "If you wish to select different COM port settings restart the program and\n"
    " specify them as follows: CALDUMP com baud parity stop\n"
    "\n"
    " EXAMPLE - CALDUMP COM2 4800 E 1  specifies 4800 baud, even parity and\n"
    " 1 stop bit on COM2 port (character length is always 8).  The program \n"
    " defaults to 9600 baud, no parity, 1 stop bit and 8 data bits on COM1 port \n"
    " if nothing is specified.  See the DOS 'MODE' command for further examples.\n";

constexpr const char* kErrorText2 =
    "The Gaussmeter is not responding as expected.  Power the meter down\n"
    " and back up and try again.\n";

// Error text 3 around its three file names, each behind thirty blanks on
// a line of its own.
constexpr const char* kErrorText3Before =
    "An error was encountered attempting to open a disk file.  The disk \n"
    " may be full or write-protected, or the filenames may be invalid.\n"
    " The filenames that were specified (or defaulted to) were: \n";
constexpr const char* kFileNameIndent = "                              ";
// Nine line ends here, three in the text before and one after each name make 15 rows. From row 9
// that is exactly rows 9 to 23, the area display_clean() blanks, as long as no name wraps.
constexpr const char* kErrorText3After =
    "\n"
    "If you wish to select different filenames restart the program and\n"
    " specify them as follows: \n"
    "\n"
    "     CALDUMP com baud parity stop filename1 filename2 filename3 \n"
    "\n"
    "The default filenames if none are specified are CHANNEL1.DAT,\n"
    " CHANNEL2.DAT and CHANNEL3.DAT\n"
    "\n";

bool displaying(const Caldump& cd) { return cd.DISPLAY_STATUS == 'Y' && cd.console != nullptr; }

// Prints at the cursor and follows the cursor's row; the screen scrolls at
// the bottom row, so the row never passes 25.
__attribute__((format(printf, 2, 3))) void show(Caldump& cd, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A text that cannot be formatted becomes empty, so nothing is printed and the row stays as it
  // is.
  std::string text = vprintf_text(format, args).value_or("");
  va_end(args);
  // A progress bar on the cursor's line makes room for the message.
  bool lifted = lift_progress(cd);
  cd.console->puts_raw(text);
  for (char c : text) {
    if (c == '\n' && cd.cursor_row < kRows) ++cd.cursor_row;
  }
  if (lifted) redraw_progress(cd);
}

}  // namespace

void display_logo(Caldump& cd) {
  if (!displaying(cd)) return;
  Console& console = *cd.console;
  console.clrscr();
  cd.cursor_row = 1;
  console._setcursortype(_NOCURSOR);
  console.highvideo();
  for (const std::string& line : banner_lines()) show(cd, "%s\n", line.c_str());
  // Two line ends: with a banner of six lines the row goes from 1 to 7, and the title brings it to
  // 9, which is kMessageTop.
  show(cd, "            7400 / 7100 GAUSSMETER CORRECTION FACTOR UNLOADER - V1.1   \n\n");
  console.normvideo();
}

void display_link_message(Caldump& cd) {
  if (!displaying(cd)) return;
  // COMM counts ports from 0, so COMM 0 is shown as COM1. The three line ends take the row from 9
  // to 12.
  show(cd,
       "Establishing communications link with Gaussmeter.....\n"
       "  PORT = COM%1d, BAUD = %4d, STOP = %1d, PARITY = %1c, LENGTH = %1d....\n\n",
       cd.COMM + 1, cd.BAUD, cd.STOP, cd.PARITY, cd.LENGTH);
}

void display_channel_unload(Caldump& cd) {
  if (displaying(cd)) show(cd, "Unloading calibration data from CHANNEL-%1c....\n", cd.CHANNEL);
}

void display_channel_absent(Caldump& cd) {
  if (displaying(cd)) show(cd, "CHANNEL-%1c is not present.\n", cd.CHANNEL);
}

void display_probe_unload(Caldump& cd) {
  if (displaying(cd)) show(cd, "Unloading calibration data from PROBE-%1c....\n", cd.CHANNEL);
}

void display_probe_absent(Caldump& cd) {
  if (displaying(cd)) show(cd, "PROBE-%1c is not present.\n", cd.CHANNEL);
}

// The digit is an argument because the channel loop in run_sequence.cc ends with CHANNEL at '4',
// past the last channel.
void display_file_message(Caldump& cd, char channel) {
  if (displaying(cd)) show(cd, "Creating and writing CHANNEL-%1c disk file....\n", channel);
}

void display_clean(Caldump& cd) {
  if (!displaying(cd)) return;
  Console& console = *cd.console;
  console._setcursortype(_NOCURSOR);
  for (int row = kMessageTop; row <= kMessageBottom; ++row) {
    console.gotoxy(1, row);
    console.clreol();
  }
  console.gotoxy(1, kMessageTop);
  // gotoxy() moves the cursor without passing through show(), so the tracked row has to be set by
  // hand to match.
  cd.cursor_row = kMessageTop;
}

void report_error(Caldump& cd) {
  if (!displaying(cd)) return;
  // The bar goes first, for good: the file names below are printed straight to the console,
  // without the lifting that show() does.
  end_progress(cd);
  switch (cd.ERROR_CODE) {
    case 1:
      // No display_clean() here: the link message stays above the text, so the port settings that
      // were tried can still be read.
      show(cd, "%s", kErrorText1);
      break;
    case 2:
      display_clean(cd);
      show(cd, "%s", kErrorText2);
      break;
    case 3:
      display_clean(cd);
      show(cd, "%s", kErrorText3Before);
      for (const std::string* name : {&cd.filename_1, &cd.filename_2, &cd.filename_3}) {
        show(cd, "%s", kFileNameIndent);
        // The names are the person's, in their own character set.
        cd.console->puts_as_typed(*name);
        // The line end goes through show() so that cursor_row counts it; puts_as_typed() leaves
        // the row alone.
        show(cd, "\n");
      }
      show(cd, "%s", kErrorText3After);
      break;
    default:
      break;
  }
}

void restore_cursor(Caldump& cd) {
  if (!displaying(cd)) return;
  end_progress(cd);
  cd.console->_setcursortype(_NORMALCURSOR);
}

}  // namespace gm::caldump
