// caldump in an 80x25 terminal (tmux) against gmsim: what a person sees,
// and Ctrl-C in the middle of an unload.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/caldump_e2e.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

// Screen rows 1 to 8, so row n is kLogo[n - 1]. The last entry is the blank row under the logo,
// and the messages start at row 9.
const char* const kLogo[] = {
    "         ╔═════╗ ╔════╗ ╔═══╗  ╔════╗ ╔═╗ ╔═╗ ╔════╗ ╔═╗    ╔════╗",
    "         ╚═╗ ╔═╝ ║ ╔══╝ ║ ╔╗╚╗ ║ ╔╗ ║ ║ ║ ║ ║ ║ ╔╗ ║ ║ ║    ║ ╔══╝",
    "           ║ ║   ║ ╚═╗  ║ ╚╝╔╝ ║ ╚╝ ║ ║ ║ ║ ║ ║ ╚╝ ║ ║ ║    ║ ╚═╗",
    "           ║ ║   ║ ╔═╝  ║ ╔╗╚╗ ║ ╔╗ ║ ╚╗╚═╝╔╝ ║ ╔╗ ║ ║ ║    ║ ╔═╝",
    "           ║ ║   ║ ╚══╗ ║ ║║ ║ ║ ║║ ║  ╚╗ ╔╝  ║ ║║ ║ ║ ╚══╗ ║ ╚══╗",
    "           ╚═╝   ╚════╝ ╚═╝╚═╝ ╚═╝╚═╝   ╚═╝   ╚═╝╚═╝ ╚════╝ ╚════╝",
    "            7400 / 7100 GAUSSMETER CORRECTION FACTOR UNLOADER - V1.1",
    "",
};

// The UTF-8 locale is needed for the box characters of the logo and for the accented letters in
// FileNamesShownAsTyped.
const TmuxSession::Environment kUtf8 = {
    {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"GM_POLL_NS", "20"}};

// Runs `command` in the pane of a session in `dir`. Its shell traps
// Ctrl-C, so it outlives an interrupted caldump and can still run what
// follows it in `command`.
TmuxSession in_pane(const std::string& command, const TempDir& dir) {
  // The trap runs the empty command ":" and does not ignore the signal. A trapped signal goes back
  // to its default action in a program the shell starts, whereas an ignored one would stay ignored
  // there, unless the program set its own handler.
  return TmuxSession("trap : INT; " + command, kUtf8, dir.path());
}

void expect_logo(TmuxSession& session) {
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(session.row(row), kLogo[row - 1]) << row;
}

TEST(CaldumpScreens, FullRun) {
  GmsimServer sim;  // the built-in sample: probes on channels 1 and 2, none on 3
  TempDir dir("caldump-e2e");
  TmuxSession session = in_pane(caldump_bin() + " --device=" + sim.where(), dir);
  // The rows are read only after the command has ended, so that the screen no longer changes. The
  // tests below keep to the same order.
  ASSERT_EQ(session.wait_for_exit(), 0);
  expect_logo(session);
  const char* const rows[] = {
      "Establishing communications link with Gaussmeter.....",
      "  PORT = COM1, BAUD = 9600, STOP = 1, PARITY = N, LENGTH = 8....",
      "",
      "Unloading calibration data from CHANNEL-1....",
      "Unloading calibration data from PROBE-1....",
      "Unloading calibration data from CHANNEL-2....",
      "Unloading calibration data from PROBE-2....",
      "Unloading calibration data from CHANNEL-3....",
      "PROBE-3 is not present.",
      "Creating and writing CHANNEL-1 disk file....",
      "Creating and writing CHANNEL-2 disk file....",
      "Creating and writing CHANNEL-3 disk file....",
  };
  // Twelve messages fill rows 9 to 20: rows[0] is on row 9 and rows[11] on row 20.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(session.row(9 + i), rows[i]) << 9 + i;
  // Row 24 belongs to the progress bar during the unload, so these blank rows also show that it
  // was erased.
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
  EXPECT_TRUE(session.cursor_visible());
  // With no file words the reports get their CHANNELn.DAT names. Channel 3 has no probe and still
  // gets all 226 lines.
  EXPECT_EQ(crlf_lines(read_file(dir.path("CHANNEL3.DAT"))).size(), 226u);
}

TEST(CaldumpScreens, ErrorTwoFromRowNine) {
  GmsimServer sim({"--refuse=2:meter:100"});
  TempDir dir("caldump-e2e");
  TmuxSession session = in_pane(caldump_bin() + " --device=" + sim.where(), dir);
  ASSERT_EQ(session.wait_for_exit(), 2);
  expect_logo(session);
  // The text begins at row 9, where the link message stands in a full run, and the rows below it
  // must be blank. So the earlier messages have to be cleared before the error is written.
  EXPECT_EQ(session.row(9), "The Gaussmeter is not responding as expected.  Power the meter down");
  EXPECT_EQ(session.row(10), " and back up and try again.");
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_FALSE(file_exists(dir.path("CHANNEL1.DAT")));
}

TEST(CaldumpScreens, ErrorOneBelowTheLinkMessage) {
  GmsimServer sim({"--switched-off"});
  TempDir dir("caldump-e2e");
  // Standard error goes to a file, since on the pane its line would disturb the rows checked
  // below. Only port and baud are given; the message on row 10 shows the defaults for the rest.
  TmuxSession session(caldump_bin() + " --device=" + sim.where() + " com1 300 2>err", kUtf8,
                      dir.path());
  ASSERT_EQ(session.wait_for_exit(), 1);
  EXPECT_EQ(read_file(dir.path("err")),
            "caldump: no answer from " + sim.where() +
                " (COM1) at 300 8N1; check the cable, the port and the meter's COMMUNICATIONS "
                "FORMAT\n");
  expect_logo(session);
  // The baud rate is right-aligned in four columns, hence two spaces before 300 and one before
  // 9600.
  EXPECT_EQ(session.row(10), "  PORT = COM1, BAUD =  300, STOP = 1, PARITY = N, LENGTH = 8....");
  // Unlike error text two, this one leaves the link message standing and continues below it, down
  // to row 23.
  EXPECT_EQ(session.row(12),
            "The communications link between computer and Gaussmeter could not be");
  EXPECT_EQ(session.row(23),
            " if nothing is specified.  See the DOS 'MODE' command for further examples.");
}

TEST(CaldumpScreens, QuietModeLeavesTheScreenAlone) {
  GmsimServer sim({"--switched-off"});
  TempDir dir("caldump-e2e");
  TmuxSession session(
      "echo before; " + caldump_bin() + " --device=" + sim.where() + " com1 9600 n 1 a b c n 2>err",
      kUtf8, dir.path());
  ASSERT_EQ(session.wait_for_exit(), 1);
  // Standard error still tells what was tried: it is not the screen.
  EXPECT_EQ(read_file(dir.path("err")),
            "caldump: no answer from " + sim.where() +
                " (COM1) at 9600 8N1; check the cable, the port and the meter's COMMUNICATIONS "
                "FORMAT\n");
  // The word echoed before caldump started must still be on row 1: quiet mode neither clears the
  // screen nor draws the logo.
  EXPECT_EQ(session.row(1), "before");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
  // Column 1 of row 2, exactly where the echo left the cursor.
  EXPECT_EQ(session.cursor(), std::make_pair(1, 2));
}

TEST(CaldumpScreens, CtrlCDuringAnUnload) {
  GmsimServer sim({"--pace", example_file("three_probes.toml")});
  TempDir dir("caldump-e2e");
  // `s=$?` keeps caldump's status before the second stty replaces it, and `(exit $s)` makes it the
  // status of the whole command. The two mode files record the terminal settings on either side of
  // the run.
  TmuxSession session =
      in_pane("stty -g > modes.before; " + caldump_bin() + " --device=" + sim.where() +
                  " --trace=trace.json; s=$?; stty -g > modes.after; (exit $s)",
              dir);
  std::string trace = dir.path("trace.json");
  ASSERT_TRUE(session.wait_for_text("Unloading calibration data from CHANNEL-1...."));
  // The key is sent only once the bar is on the screen, so the interrupt falls among the reads of
  // channel 1 and not in the start-up.
  ASSERT_TRUE(session.wait_for_text("of 436 bytes"));
  EXPECT_EQ(session.row(24).substr(0, 11), "CHANNEL-1 [");
  session.send_key("C-c");
  // 130 is 128 + 2, the shell's number for an end by SIGINT.
  ASSERT_EQ(session.wait_for_exit(), 130);
  // An interrupted run has to tidy up like a finished one: bar erased, cursor shown, terminal
  // modes restored.
  EXPECT_EQ(session.row(24), "");
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(read_file(dir.path("modes.after")), read_file(dir.path("modes.before")));
  std::vector<std::string> sent = traced_commands(trace);
  ASSERT_FALSE(sent.empty());
  // The interrupt does not just stop the reading: TESX still goes out to the meter as the last
  // command.
  EXPECT_EQ(sent.back(), "TESX");
  EXPECT_FALSE(file_exists(dir.path("CHANNEL1.DAT")));
}

// A terminal that cannot move the cursor (TERM=dumb) gets the text a pipe
// gets: the screen is not cleared, so what the shell showed stays above
// the logo, and no progress bar is drawn among the messages.
TEST(CaldumpScreens, DumbTerminalGetsPlainText) {
  GmsimServer sim;
  TempDir dir("caldump-e2e");
  TmuxSession session("echo before; TERM=dumb " + caldump_bin() + " --device=" + sim.where() +
                          "; echo \"after $?\"",
                      kUtf8, dir.path());
  ASSERT_TRUE(session.wait_for_text("after 0"));
  std::vector<std::string> expected = {"before"};
  expected.insert(expected.end(), std::begin(kLogo), std::end(kLogo));
  for (const char* row : {"Establishing communications link with Gaussmeter.....",
                          "  PORT = COM1, BAUD = 9600, STOP = 1, PARITY = N, LENGTH = 8....", "",
                          "Unloading calibration data from CHANNEL-1....",
                          "Unloading calibration data from PROBE-1....",
                          "Unloading calibration data from CHANNEL-2....",
                          "Unloading calibration data from PROBE-2....",
                          "Unloading calibration data from CHANNEL-3....",
                          "PROBE-3 is not present.", "Creating and writing CHANNEL-1 disk file....",
                          "Creating and writing CHANNEL-2 disk file....",
                          "Creating and writing CHANNEL-3 disk file....", "after 0"}) {
    expected.push_back(row);
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(session.row(static_cast<int>(i) + 1), expected[i]) << i + 1;
  }
  EXPECT_TRUE(session.cursor_visible());
}

// A terminal of 20 rows has no row 24: the bar stands on the line below
// the last message, where the next one will go, and moves there while a
// paced unload runs; Ctrl-C blanks it.
TEST(CaldumpScreens, ProgressBarInATerminalWithoutRow24) {
  GmsimServer sim({"--pace", example_file("three_probes.toml")});
  TempDir dir("caldump-e2e");
  TmuxSession session("trap : INT; " + caldump_bin() + " --device=" + sim.where(), kUtf8,
                      dir.path(), 80, 20);
  // Rows 1-8 the logo, 9-11 the link message, 12 the first message; the
  // probe's message comes on row 13 half-way through the channel's bytes,
  // and the bar goes below it, whole.
  for (const int row : {13, 14}) {
    SCOPED_TRACE(row);
    const std::string message = row == 13 ? "Unloading calibration data from CHANNEL-1...."
                                          : "Unloading calibration data from PROBE-1....";
    ASSERT_TRUE(session.wait_for_text(message));
    std::string first;
    for (int look = 0; look < 400 && first.find("of 436 bytes") == std::string::npos; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      first = session.row(row);
    }
    EXPECT_EQ(session.row(row - 1), message);
    ASSERT_EQ(first.substr(0, 11), "CHANNEL-1 [") << session.capture();
    std::string later = first;
    for (int look = 0; look < 400 && later == first; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      later = session.row(row);
    }
    EXPECT_NE(later, first) << "the bar did not move";
    EXPECT_EQ(later.substr(0, 11), "CHANNEL-1 [") << session.capture();
  }
  session.send_key("C-c");
  ASSERT_EQ(session.wait_for_exit(), 130);
  EXPECT_EQ(session.capture().find("of 436 bytes"), std::string::npos) << session.capture();
  EXPECT_TRUE(session.cursor_visible());
}

// A terminal without row 24 or without the 73 columns the bar needs gets
// no bar: nothing of it wraps into row 25 or lands among the messages.
TEST(CaldumpScreens, NoProgressBarWhereItDoesNotFit) {
  // The first size has a row 24 but is 3 columns short of 73; the second lacks both the row and
  // the width.
  const struct { int columns, rows; } sizes[] = {{70, 25}, {40, 10}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.columns);
    GmsimServer sim;
    TempDir dir("caldump-e2e");
    TmuxSession session(caldump_bin() + " --device=" + sim.where(), kUtf8, dir.path(), size.columns,
                        size.rows);
    ASSERT_EQ(session.wait_for_exit(), 0);
    std::string screen = session.capture();
    // The pieces are short so that a bar broken over two rows would still be noticed. The last two
    // are the full block and the light shade character.
    for (const char* piece : {"CHANNEL-1 [", "bytes", "eft", "\u2588", "\u2591"}) {
      EXPECT_EQ(screen.find(piece), std::string::npos) << piece << "\n" << screen;
    }
    // Shows that the run did write to this screen, so the searches above did not pass on an empty
    // one. The text is exactly 40 characters long and therefore fits unbroken on the narrower
    // terminal.
    EXPECT_NE(screen.find("Creating and writing CHANNEL-3 disk file"), std::string::npos) << screen;
  }
}

// File names in error text 3 are shown as typed, in the terminal's own
// character set; only a control character becomes '?'. So are they on the
// line standard error gets after the screen.
TEST(CaldumpScreens, FileNamesShownAsTyped) {
  TempDir dir("caldump-e2e");
  TmuxSession session =
      in_pane(caldump_bin() +
                  " --sim COM1 9600 N 1 \"$(printf '\303\274n\303\257/a\033[2J.dat')\""
                  " b.dat \"$(printf 'c\377.dat')\" 2>err",
              dir);
  ASSERT_EQ(session.wait_for_exit(), 3);
  EXPECT_EQ(session.row(9), "An error was encountered attempting to open a disk file.  The disk");
  EXPECT_EQ(session.row(12), "                              \u00fcn\u00ef/a?[2J.dat");
  EXPECT_EQ(session.row(13), "                              b.dat");
  EXPECT_EQ(session.row(14), "                              c?.dat");
  EXPECT_EQ(session.row(16), "If you wish to select different filenames restart the program and");
  EXPECT_EQ(read_file(dir.path("err")),
            "caldump: cannot create report \u00fcn\u00ef/a?[2J.dat (channel 1): No such file or "
            "directory; no report of this run was written\n");
}

}  // namespace
}  // namespace gm::e2e
