// serdemo in an 80x25 terminal with the simulated meter: the help screens
// as a person sees them, their key rules, and a clean run to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/serdemo_e2e.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

// All 25 rows of the pane, compared literally: leading blanks and the three empty rows below the
// prompt count. rows_of returns 25 rows whatever it is given, so a list of another length could
// not match.
const std::vector<std::string> kScreen1 = {
    "************************************************************************",
    "               TERAVALE SERIES-7400 / MODEL-7100 GAUSSMETER",
    "                      RS232 DEMONSTATION PROGRAM",
    "************************************************************************",
    "This program was written to assist users of a SERIES-7400 or MODEL-7100",
    " Gaussmeter who wish to control the instrument remotely via the RS-232",
    " communications port.  It was built from C++20 sources with GCC and",
    "CMake.  The intent of this program is to provide the systems programmer",
    " with a template to use during the development of his or her own code.",
    " It also can be used as a test vehicle to verify the interface between the",
    " computer and the Gaussmeter.",
    "",
    "This program requires that the Gaussmeter contain V1.7A or higher software.",
    " V1.8 contains improvements that will result in fewer errors and thus fewer",
    " retries.  The software version number is displayed immediately after",
    " power-up.",
    "",
    " Either of the interface cables depicted in the Gaussmeter's User's manual",
    " may be used, but the cable WITHOUT handshaking is recommended for most",
    " applications.",
    "",
    "Press any key to continue.....",
    "",
    "",
    "",
};

// The prompt is on row 17 here, five rows higher than on the first screen, so the blank rows below
// it also show that nothing of that screen is left.
const std::vector<std::string> kScreen2 = {
    "The program is configured to operate on the PC's COM1 port, 9600 baud, odd",
    " parity, 1 stop bit and 7 data bits.  See the comments in the source",
    " file if you wish to change these parameters, or if any problems occur",
    " during execution.",
    "",
    "At this point the GAUSSMETER should be configured to match these using the",
    " COMMUNICATIONS FORMAT menu.  Place the Gaussmeter in the RUN mode before",
    " starting the program.",
    "",
    "The program will begin by locking out the Gaussmeter's front panel and",
    " terminating the MASTER mode of operation.  Then the MODE is programmed for",
    " GAUSS-DC, the RANGE for 3 KG, PEAK HOLD off and DISPLAY DIGITS, BARGRAPH",
    " and BACKLIGHT on.  After this field measurements will be acquired and",
    " displayed until the user presses any key.  The program will work with a",
    " MODEL-7100 or with CHANNEL-1 on a SERIES-7400",
    "",
    "Press any key to start.....",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

// Stops at the second prompt, the last wait before the lockout command goes out.
TEST(SerdemoScreens, BothHelpScreensThenInterruptBeforeAnythingIsSent) {
  TmuxSession session(serdemo_path() + " --sim --trace=trace.jsonl", {{"GM_POLL_NS", "10"}});
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  EXPECT_EQ(rows_of(session.capture()), kScreen1);
  // Column and row, both counted from 1: the prompt is 30 characters long on row 22, so the cursor
  // waits in column 31.
  EXPECT_EQ(session.cursor(), std::make_pair(31, 22));

  session.send_keys("a");
  ASSERT_TRUE(session.wait_for_text("Press any key to start....."));
  EXPECT_EQ(rows_of(session.capture()), kScreen2);
  EXPECT_EQ(session.cursor(), std::make_pair(28, 17));

  session.send_key("C-c");
  // 130 is 128 plus 2, the number of SIGINT, the usual status after Ctrl-C.
  EXPECT_EQ(session.wait_for_exit(), 130);
  // The file must exist and yet hold no exchange; together the two checks show that tracing was on
  // and nothing was sent.
  EXPECT_TRUE(std::filesystem::exists(session.directory() + "/trace.jsonl"));
  EXPECT_EQ(read_trace(session.directory() + "/trace.jsonl").size(), 0u)
      << "nothing may be sent before the lockout";
}

// A key typed before screen 1 is thrown away; of two keys typed at screen
// 1 the second passes screen 2 at once. Had the first key not been thrown
// away, the second would end the measurements before the first one.
// The meter is gmsim on a pseudo-terminal.
TEST(SerdemoScreens, KeyRulesAndACleanRun) {
  GmsimServer gmsim;
  ASSERT_NE(gmsim.where(), "");
  // The gate holds the program back until the early key is in the
  // terminal's input queue, which the echo of the still cooked terminal shows.
  TmuxSession session("mkfifo gate && read -r _ < gate && exec " + serdemo_path() +
                          " --device=" + gmsim.where() + " --trace=trace.jsonl",
                      {{"GM_POLL_NS", "10"}});
  // The shell's read takes its input from the gate, not from the terminal, so the x stays queued
  // for serdemo.
  session.send_keys("x");
  ASSERT_TRUE(session.wait_for_text("x"));
  const std::string gate = session.directory() + "/gate";
  // The shell makes the fifo in its own time, so allow it about 10 s (1000 waits of 10 ms).
  // Opening the path for writing too early would create a plain file, and mkfifo would then fail
  // and end the && chain.
  for (int i = 0; i < 1000 && !std::filesystem::is_fifo(gate); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::is_fifo(gate));
  // The open blocks until the shell has the gate open for reading. The line break is needed: read
  // fails at an end of file without one, and the chain would not go on to serdemo.
  std::ofstream(gate) << "go\n";

  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("ab");
  ASSERT_TRUE(session.wait_for_text("Programming DISPLAY FORMAT"));
  // The progress line appears before its exchange is done, so wait for the exchange row too before
  // capturing.
  ASSERT_TRUE(session.wait_for_text(exchange_row("DI1222", "DI1222")));
  std::vector<std::string> set_up = {
      "Locking out front panel...",
      exchange_row("LO2", "LO2"),
      exchange_row("LO2", "LO2"),
      "Programming MODE for Gauss-DC...",
      exchange_row("MO12", "MO12"),
      "Programming RANGE for 3 KG...",
      exchange_row("RA14", "RA14"),
      "Programming PEAK HOLD off...",
      exchange_row("PE11", "PE11"),
      "Programming DISPLAY FORMAT, bargraph, digits and backlight on...",
      exchange_row("DI1222", "DI1222"),
  };
  // Eleven lines fit without scrolling; fourteen blank rows fill up the screen.
  set_up.resize(25);
  EXPECT_EQ(rows_of(session.capture()), set_up);

  ASSERT_TRUE(session.wait_for_text("       Press any key to terminate."));
  // Row 1 held "Locking out front panel..." during the set-up, so this shows that the measurements
  // start on a fresh screen.
  EXPECT_EQ(session.row(1), "Acquiring field measurements from Gaussmeter...");
  ASSERT_TRUE(session.wait_for_text("Command sent = ME100000000"));
  // The readings scroll past; every whole row shows "ME1" and eight more characters.
  int whole_rows = 0;
  for (const std::string& row : rows_of(session.capture())) {
    // The command is padded to 32 characters and 18 more follow, so start is 50 long and a whole
    // row 58. A row captured half drawn is shorter and is passed over rather than failed.
    const std::string start = exchange_row("ME100000000", "ME1");
    if (row.size() == start.size() + 8 && row.substr(0, start.size()) == start) ++whole_rows;
  }
  EXPECT_GT(whole_rows, 0) << session.capture();

  session.send_keys("q");
  ASSERT_TRUE(session.wait_for_text("Unlocking front panel of Gaussmeter..."));
  EXPECT_EQ(session.wait_for_exit(), 0);
  // Only line breaks may be left in the pane: serdemo clears the screen at its end.
  EXPECT_EQ(session.capture().find_first_not_of('\n'), std::string::npos) << session.capture();

  std::vector<TracedExchange> trace = read_trace(session.directory() + "/trace.jsonl");
  std::vector<std::string> runs = command_runs(trace);
  ASSERT_EQ(runs.size(), 7u);
  // The two lockouts follow each other and so merge into one run; x1 for the others means that
  // none was retried.
  EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + 5),
            (std::vector<std::string>{"LO2 x2", "MO12 x1", "RA14 x1", "PE11 x1", "DI1222 x1"}));
  // How many measurements were made depends on when the q arrives, so only the 13 characters
  // before the count are compared.
  EXPECT_EQ(runs[5].substr(0, 13), "ME100000000 x");
  EXPECT_EQ(runs[6], "LO1 x1");
  // This covers the measurements as well, whose number is left open above.
  for (const TracedExchange& exchange : trace) EXPECT_TRUE(exchange.accepted) << exchange.sent;
}

// A terminal that cannot move the cursor (TERM=dumb) gets the text a pipe
// gets: no screen is cleared, so the end of the run stays in view instead
// of the blank screen a clear leaves.
TEST(SerdemoScreens, DumbTerminalGetsPlainText) {
  TmuxSession session("TERM=dumb " + serdemo_path() + " --sim </dev/null; echo \"after $?\"",
                      {{"GM_POLL_NS", "10"}});
  ASSERT_TRUE(session.wait_for_text("after 0", std::chrono::seconds(60)));
  std::vector<std::string> rows = rows_of(session.capture());
  auto last = std::find(rows.begin(), rows.end(), "after 0");
  ASSERT_GE(last - rows.begin(), 4) << session.capture();
  // At end of file the first poll after the key passed sees none: one reading.
  const std::string reading = exchange_row("ME100000000", "ME1");
  EXPECT_EQ((last - 3)->substr(0, reading.size()), reading);
  EXPECT_EQ(*(last - 4), "       Press any key to terminate.");
  EXPECT_EQ(*(last - 2), "Unlocking front panel of Gaussmeter...");
  EXPECT_EQ(*(last - 1), exchange_row("LO1", "LO1"));
}

// The key that ends the measurements is the program's own: the shell
// that reads the terminal after it finds nothing of it.
TEST(SerdemoScreens, KeyThatEndsTheMeasurementsDoesNotReachTheShell) {
  TmuxSession session(
      serdemo_path() + " --sim; echo \"ended $?\"; read -r line; echo \"shell read [$line]\"",
      {{"GM_POLL_NS", "10"}});
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("x");
  ASSERT_TRUE(session.wait_for_text("Press any key to start....."));
  session.send_keys("y");
  ASSERT_TRUE(session.wait_for_text("Command sent = ME100000000"));
  session.send_keys("q");
  ASSERT_TRUE(session.wait_for_text("ended 0"));
  session.send_key("Enter");
  ASSERT_EQ(session.wait_for_exit(), 0);
  EXPECT_TRUE(session.wait_for_text("shell read []"));
}

}  // namespace
}  // namespace gm::e2e
