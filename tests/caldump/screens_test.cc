/*
 * Runs the whole unloader against a simulated meter and a modelled terminal, and checks the exit
 * status together with what a person would see. A test first sets the meter's flags, refused
 * commands or reply handler, then starts the run, then reads rows, cursor and intensity back from
 * the screen model. What shows only during a run, such as the progress bar, is sampled inside the
 * reply handler, which is called in the middle of an exchange. Rows count from 1: the logo takes
 * rows 1 to 7, row 8 stays blank and messages start on row 9.
 */
#include "caldump/screens.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "caldump/banner.h"
#include "caldump/run_sequence.h"
#include "platform/interrupts.h"
#include "tests/caldump/rig.h"
#include "tests/support/screen_model.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {
namespace {

// The logo as the screen model gives it back, in UTF-8, where one box character takes three bytes.
// The program's own lines hold one byte a cell, so the two cannot be compared byte for byte.
const char* const kBanner[] = {
    "         ╔═════╗ ╔════╗ ╔═══╗  ╔════╗ ╔═╗ ╔═╗ ╔════╗ ╔═╗    ╔════╗",
    "         ╚═╗ ╔═╝ ║ ╔══╝ ║ ╔╗╚╗ ║ ╔╗ ║ ║ ║ ║ ║ ║ ╔╗ ║ ║ ║    ║ ╔══╝",
    "           ║ ║   ║ ╚═╗  ║ ╚╝╔╝ ║ ╚╝ ║ ║ ║ ║ ║ ║ ╚╝ ║ ║ ║    ║ ╚═╗",
    "           ║ ║   ║ ╔═╝  ║ ╔╗╚╗ ║ ╔╗ ║ ╚╗╚═╝╔╝ ║ ╔╗ ║ ║ ║    ║ ╔═╝",
    "           ║ ║   ║ ╚══╗ ║ ║║ ║ ║ ║║ ║  ╚╗ ╔╝  ║ ║║ ║ ║ ╚══╗ ║ ╚══╗",
    "           ╚═╝   ╚════╝ ╚═╝╚═╝ ╚═╝╚═╝   ╚═╝   ╚═╝╚═╝ ╚════╝ ╚════╝",
};
const char kTitle[] = "            7400 / 7100 GAUSSMETER CORRECTION FACTOR UNLOADER - V1.1";
const char kLink1[] = "Establishing communications link with Gaussmeter.....";
const char kLink2[] = "  PORT = COM1, BAUD = 9600, STOP = 1, PARITY = N, LENGTH = 8....";

// Members are built in the order they are declared, so the rig's clock and the screen must stay
// ahead of the console that is constructed from them. The output files go to a temporary
// directory.
struct Screen {
  Rig rig;
  TempDir dir{"caldump-test"};
  ScreenModel screen;
  Console console{screen, rig.clock};
  CaldumpSettings settings;
  Screen() {
    settings.filename_1 = dir.path("first.dat");
    settings.filename_2 = dir.path("second.dat");
    settings.filename_3 = dir.path("third.dat");
  }
  // Each call makes a new program object on the same rig and screen, so a second run in one test
  // adds to the output of the first.
  int run() {
    auto cd = rig.make(settings, &console);
    return run_caldump(*cd);
  }
  void expect_logo() {
    for (int row = 1; row <= 6; ++row) EXPECT_EQ(screen.row(row), kBanner[row - 1]) << row;
    EXPECT_EQ(screen.row(7), kTitle);
    EXPECT_EQ(screen.high_intensity_row(7), kTitle);
    EXPECT_EQ(screen.row(8), "");
  }
};

TEST(Screens, WholeRunAsAPersonSeesIt) {
  Screen s;
  s.rig.meter.flags = {kAbsent, kChannelOnly, kAbsent};
  EXPECT_EQ(s.run(), 0);
  s.expect_logo();
  for (const std::string& line : banner_lines()) {
    // At one byte a cell, the size is also the width in columns.
    EXPECT_EQ(line.size(), 71u);
    EXPECT_EQ(line.substr(0, 9), std::string(9, ' '));
    EXPECT_EQ(line.find_first_not_of(" \xC9\xCD\xBB\xBA\xC8\xBC"), std::string::npos);
  }
  const char* const rows[] = {kLink1,
                              kLink2,
                              "",
                              "CHANNEL-1 is not present.",
                              "PROBE-1 is not present.",
                              "Unloading calibration data from CHANNEL-2....",
                              "PROBE-2 is not present.",
                              "CHANNEL-3 is not present.",
                              "PROBE-3 is not present.",
                              "Creating and writing CHANNEL-1 disk file....",
                              "Creating and writing CHANNEL-2 disk file....",
                              "Creating and writing CHANNEL-3 disk file....",
                              ""};
  // Thirteen rows, 9 to 21. An absent channel gives two lines, one for itself and one for its
  // probe; a channel without a probe gives the unloading line and then the probe's.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(s.screen.row(9 + i), rows[i]) << 9 + i;
  EXPECT_EQ(s.screen.row(24), "");  // the progress bar is gone
  // The last message is on row 20 (9 + 11), so the cursor waits in column 1 of the row below it.
  EXPECT_EQ(s.screen.cursor(), (CursorPosition{1, 21}));
  EXPECT_TRUE(s.screen.cursor_visible());
  EXPECT_FALSE(s.screen.high_intensity());
  // Banner and title only are in high intensity.
  int logo_cells = 0;
  for (int row = 1; row <= 7; ++row) {
    // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top bits and are
    // skipped. The three bytes E2 95 94 of one corner piece thus count once, for the E2.
    for (unsigned char c : s.screen.high_intensity_row(row))
      logo_cells += (c & 0xC0) != 0x80 && c != ' ';
  }
  // Without this floor, the equality below would also hold if nothing at all were in high
  // intensity.
  EXPECT_GT(logo_cells, 6 * 30);
  EXPECT_EQ(s.screen.high_intensity_cells(), logo_cells);
}

TEST(Screens, ProgressBarWhileAChannelIsUnloaded) {
  Screen s;
  s.rig.meter.flags = {kWithProbe, kAbsent, kAbsent};
  put_word(s.rig.meter.meter_eeprom[0], 242, 1171);
  std::vector<std::string> seen;
  s.rig.meter.handler = [&](const std::string& c) {
    // After $*ER come the channel, 1 for the meter's EEPROM or 0 for the probe's, and a
    // three-digit address: here meter byte 76 and probe byte 157. The row is taken before the
    // reply is made, so the byte being asked for is not yet in the count.
    if (c == "$*ER11076000" || c == "$*ER10157000") seen.push_back(s.screen.row(24));
    return s.rig.meter.meter_reply(c);
  };
  EXPECT_EQ(s.run(), 0);
  // Also shows that each of the two bytes was asked for once; a repeated exchange would add a row.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].substr(0, 11), "CHANNEL-1 [");
  // The count is padded to three columns, so 20 has an extra blank where 321 has none.
  EXPECT_NE(seen[0].find("] "
                         " 20 of 436 bytes, "),
            std::string::npos)
      << seen[0];
  EXPECT_NE(seen[1].find("321 of 436 bytes"), std::string::npos) << seen[1];
  EXPECT_EQ(s.screen.row(24), "");
  EXPECT_EQ(s.screen.row(13), "Unloading calibration data from PROBE-1....");
}

// The time left is the time each byte has taken so far times the bytes
// still due: at 50 ms an exchange, 20 bytes done leave 416 x 50 ms =
// 20.8 s (shown 0:21), 321 done leave 115 x 50 ms = 5.75 s (0:06).
TEST(Screens, ProgressBarTellsTheTimeLeftFromTheTimeTakenSoFar) {
  Screen s;
  s.rig.meter.flags = {kWithProbe, kAbsent, kAbsent};
  put_word(s.rig.meter.meter_eeprom[0], 242, 1171);
  std::vector<std::string> seen;
  s.rig.meter.handler = [&](const std::string& c) {
    if (c == "$*ER11076000" || c == "$*ER10157000") seen.push_back(s.screen.row(24));
    // The clock moves only after the row is sampled, so the exchange in progress adds nothing to
    // the time shown.
    s.rig.clock.time.advance(std::chrono::milliseconds(50));
    return s.rig.meter.meter_reply(c);
  };
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find(" 20 of 436 bytes,  0:21 left"), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("321 of 436 bytes,  0:06 left"), std::string::npos) << seen[1];
}

// The window made narrower than the bar while it is shown, on a terminal of
// 24 rows: the bar goes, and its blanks do not wrap into a 25th row and
// scroll the screen up.
TEST(Screens, ProgressBarGoesWhenTheWindowNarrows) {
  Screen s;
  // With 24 rows the bar sits on the bottom row, where any wrap would scroll the screen.
  s.screen.resize(80, 24);
  s.rig.meter.flags = {kWithProbe, kAbsent, kAbsent};
  put_word(s.rig.meter.meter_eeprom[0], 242, 1171);
  s.rig.meter.handler = [&](const std::string& c) {
    // By this byte the bar has been drawn at 80 columns, so its erasure has to cope with the
    // smaller width.
    if (c == "$*ER11076000") s.screen.resize(60, 24);
    return s.rig.meter.meter_reply(c);
  };
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.screen.row(24), "");
  // Nothing moved up: the title is still on row 7 (cut at 60 columns).
  const std::string title = s.screen.row(7);
  // An empty string is a prefix of every title, so the check below would pass on a blank row 7
  // without this one.
  EXPECT_FALSE(title.empty());
  EXPECT_EQ(std::string(kTitle).rfind(title, 0), 0u) << "row 7 is now: " << title;
}

TEST(Screens, ErrorOneFollowsTheLinkMessage) {
  Screen s;
  s.rig.meter.handler = [](const std::string&) { return ""; };
  EXPECT_EQ(s.run(), 1);
  s.expect_logo();
  EXPECT_EQ(s.screen.row(10), kLink2);
  // The link messages stay on rows 9 and 10 and the error text comes below them, whereas the other
  // two errors write theirs from row 9.
  EXPECT_EQ(s.screen.row(12),
            "The communications link between computer and Gaussmeter could not be");
  EXPECT_EQ(s.screen.row(18), " specify them as follows: CALDUMP com baud parity stop");
  EXPECT_EQ(s.screen.row(23),
            " if nothing is specified.  See the DOS 'MODE' command for further examples.");
  EXPECT_EQ(s.screen.cursor(), (CursorPosition{1, 24}));
  EXPECT_TRUE(s.screen.cursor_visible());
}

TEST(Screens, ErrorTwoClearsTheMessageArea) {
  Screen s;
  s.rig.meter.flags = {kChannelOnly, kAbsent, kAbsent};
  // Byte 100 of the meter EEPROM fails after unloading has begun, so the unloading message is
  // already up and has to be cleared.
  s.rig.meter.refuse = {"$*ER11100000"};
  EXPECT_EQ(s.run(), 2);
  s.expect_logo();
  EXPECT_EQ(s.screen.row(9), "The Gaussmeter is not responding as expected.  Power the meter down");
  EXPECT_EQ(s.screen.row(10), " and back up and try again.");
  // Row 24 is in this range, so a progress bar left behind would fail here too.
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(s.screen.row(row), "") << row;
  EXPECT_TRUE(s.screen.cursor_visible());
}

// A read that fails inside an EEPROM reader ends the run on the spot; the
// cursor is shown again and the intensity normal there too, whichever
// EEPROM it was, as at every other end.
TEST(Screens, CursorComesBackWhenAFailedReadStopsTheRun) {
  const struct {
    const char* eeprom;
    std::vector<std::string> refused;
  } cases[] = {
      {"meter", {"$*ER11242000"}},  // the layout word
      {"probe", {}},                // every probe address, below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eeprom);
    Screen s;
    s.rig.meter.flags = {kWithProbe, kAbsent, kAbsent};
    s.rig.meter.refuse = c.refused;
    // An empty list stands for the probe case. Refusing all 256 addresses makes the first probe
    // read fail whichever address the reader starts with; address 7, for instance, gives
    // $*ER10007000.
    if (c.refused.empty()) {
      for (int address = 0; address < 256; ++address) {
        char command[16];
        std::snprintf(command, sizeof command, "$*ER10%03d000", address);
        s.rig.meter.refuse.push_back(command);
      }
    }
    EXPECT_EQ(s.run(), 2);
    EXPECT_EQ(s.screen.row(9),
              "The Gaussmeter is not responding as expected.  Power the meter down");
    EXPECT_TRUE(s.screen.cursor_visible());
    EXPECT_FALSE(s.screen.high_intensity());
  }
}

TEST(Screens, ErrorThreeListsAllThreeNames) {
  Screen s;
  // The directory no-dir is never created, so only the second file cannot be opened, yet the
  // message must name all three.
  s.settings.filename_2 = s.dir.path("no-dir/second.dat");
  EXPECT_EQ(s.run(), 3);
  EXPECT_EQ(s.screen.row(9), "An error was encountered attempting to open a disk file.  The disk");
  EXPECT_EQ(s.screen.row(12), std::string(30, ' ') + s.settings.filename_1);
  EXPECT_EQ(s.screen.row(13), std::string(30, ' ') + s.settings.filename_2);
  EXPECT_EQ(s.screen.row(14), std::string(30, ' ') + s.settings.filename_3);
  EXPECT_EQ(s.screen.row(19), "     CALDUMP com baud parity stop filename1 filename2 filename3");
  EXPECT_EQ(s.screen.row(22), " CHANNEL2.DAT and CHANNEL3.DAT");
  EXPECT_EQ(s.screen.row(23), "");
}

TEST(Screens, LinkMessageFields) {
  Screen s;
  // The simulated meter has to answer at the I/O base of COM4, the port chosen below.
  s.rig.meter = FakeMeter(0x2E8);
  const std::string words[] = {"COM4", "300", "O", "2"};
  parse_positional_arguments(words, s.settings);
  EXPECT_EQ(s.run(), 0);
  // The command line gives parity before stop bits and the message shows them the other way round.
  // The baud rate is right-aligned in four columns, so 300 gets an extra blank.
  EXPECT_EQ(s.screen.row(10), "  PORT = COM4, BAUD =  300, STOP = 2, PARITY = O, LENGTH = 8....");
}

TEST(Screens, QuietModeWritesNothing) {
  Screen s;
  s.settings.DISPLAY_STATUS = 'N';
  s.rig.meter.flags = {kWithProbe, kWithProbe, kWithProbe};
  s.rig.meter.refuse = {"$*ER10146000"};
  EXPECT_EQ(s.run(), 2);
  EXPECT_EQ(s.screen.raw(), "");
  // The second run covers the link error. The raw output is kept from the first run, so the last
  // check speaks for both.
  s.rig.meter.handler = [](const std::string&) { return ""; };
  EXPECT_EQ(s.run(), 1);
  EXPECT_EQ(s.screen.raw(), "");
}

TEST(Screens, NotATerminalGetsTheTextsAlone) {
  Screen s;
  s.screen.set_terminal(false);
  s.rig.meter.flags = {kChannelOnly, kAbsent, kAbsent};
  s.rig.meter.refuse = {"$*ER11100000"};
  EXPECT_EQ(s.run(), 2);
  std::string text = s.screen.raw();
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  // The comparison runs to the end of the output, so a progress bar or any other stray text would
  // fail it. The unloading line stays ahead of the error, since nothing is erased here.
  EXPECT_EQ(text.substr(text.find("\n\nEstablishing")),
            std::string("\n\n") + kLink1 + "\n" + kLink2 +
                "\n\n"
                "Unloading calibration data from CHANNEL-1....\n"
                "The Gaussmeter is not responding as expected.  Power the meter down\n"
                " and back up and try again.\n");
}

TEST(Screens, ReportErrorWithoutACodeShowsNothing) {
  Screen s;
  auto cd = s.rig.make(s.settings, &s.console);
  // 0 and 4 lie just outside the codes 1 to 3 that have texts. Calling the reporter directly,
  // without a run, leaves the screen free of other output.
  cd->ERROR_CODE = 0;
  report_error(*cd);
  cd->ERROR_CODE = 4;
  report_error(*cd);
  EXPECT_EQ(s.screen.raw(), "");
}

}  // namespace
}  // namespace gm::caldump
