// caldump in an 80x25 terminal (tmux) against gmsim: what a person sees,
// and Ctrl-C in the middle of an unload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "tests/e2e/caldump_e2e.h"
#include "tests/support/tmux_session.h"

namespace gm::e2e {
namespace {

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

const TmuxSession::Environment kUtf8 = {
    {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"GM_POLL_NS", "20"}};

// Runs `command` in the pane and keeps the pane's shell alive after it,
// since tmux tells the cursor of a live pane only. Returns its exit status.
struct Shown {
  CaldumpDir dir;
  std::unique_ptr<TmuxSession> session;
  explicit Shown(const std::string& command) {
    session = std::make_unique<TmuxSession>(
        "trap : INT; " + command + "; echo $? > status; exec sleep 60", kUtf8, dir.root());
  }
  std::optional<int> status() {
    for (int i = 0; i < 400 && !file_exists(dir.path("status")); ++i) usleep(50 * 1000);
    usleep(50 * 1000);
    std::string text = read_file(dir.path("status"));
    if (text.empty()) return std::nullopt;
    return std::stoi(text);
  }
};

void expect_logo(TmuxSession& session) {
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(session.row(row), kLogo[row - 1]) << row;
}

TEST(CaldumpScreens, FullRun) {
  Gmsim sim;  // the built-in sample: probes on channels 1 and 2, none on 3
  Shown shown(caldump_bin() + " --device=" + sim.pty());
  TmuxSession& session = *shown.session;
  CaldumpDir& dir = shown.dir;
  ASSERT_EQ(shown.status(), 0);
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
  for (int i = 0; i < 12; ++i) EXPECT_EQ(session.row(9 + i), rows[i]) << 9 + i;
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(crlf_lines(read_file(dir.path("CHANNEL3.DAT"))).size(), 226u);
}

TEST(CaldumpScreens, ErrorTwoFromRowNine) {
  Gmsim sim({"--refuse=2:meter:100"});
  Shown shown(caldump_bin() + " --device=" + sim.pty());
  TmuxSession& session = *shown.session;
  CaldumpDir& dir = shown.dir;
  ASSERT_EQ(shown.status(), 2);
  expect_logo(session);
  EXPECT_EQ(session.row(9), "The Gaussmeter is not responding as expected.  Power the meter down");
  EXPECT_EQ(session.row(10), " and back up and try again.");
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_FALSE(file_exists(dir.path("CHANNEL1.DAT")));
}

TEST(CaldumpScreens, ErrorOneBelowTheLinkMessage) {
  Gmsim sim({"--switched-off"});
  CaldumpDir dir;
  TmuxSession session(caldump_bin() + " --device=" + sim.pty() + " com1 300", kUtf8, dir.root());
  ASSERT_EQ(session.wait_for_exit(), 1);
  expect_logo(session);
  EXPECT_EQ(session.row(10), "  PORT = COM1, BAUD =  300, STOP = 1, PARITY = N, LENGTH = 8....");
  EXPECT_EQ(session.row(12),
            "The communications link between computer and Gaussmeter could not be");
  EXPECT_EQ(session.row(23),
            " if nothing is specified.  See the DOS 'MODE' command for further examples.");
}

TEST(CaldumpScreens, QuietModeLeavesTheScreenAlone) {
  Gmsim sim({"--switched-off"});
  CaldumpDir dir;
  TmuxSession session(
      "echo before; " + caldump_bin() + " --device=" + sim.pty() + " com1 9600 n 1 a b c n", kUtf8,
      dir.root());
  ASSERT_EQ(session.wait_for_exit(), 1);
  EXPECT_EQ(session.row(1), "before");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
  EXPECT_EQ(session.cursor(), std::make_pair(1, 2));
}

TEST(CaldumpScreens, CtrlCDuringAnUnload) {
  Gmsim sim({"--pace", example_file("three_probes.toml")});
  Shown shown("stty -g > modes.before; " + caldump_bin() + " --device=" + sim.pty() +
              " --trace=trace.json; s=$?; stty -g > modes.after; (exit $s)");
  TmuxSession& session = *shown.session;
  CaldumpDir& dir = shown.dir;
  std::string trace = dir.path("trace.json");
  ASSERT_TRUE(session.wait_for_text("Unloading calibration data from CHANNEL-1...."));
  ASSERT_TRUE(session.wait_for_text("of 436 bytes"));
  EXPECT_EQ(session.row(24).substr(0, 11), "CHANNEL-1 [");
  session.send_key("C-c");
  ASSERT_EQ(shown.status(), 130);
  EXPECT_EQ(session.row(24), "");
  EXPECT_TRUE(session.cursor_visible());
  EXPECT_EQ(read_file(dir.path("modes.after")), read_file(dir.path("modes.before")));
  std::vector<std::string> sent = traced_commands(trace);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "TESX");
  EXPECT_FALSE(file_exists(dir.path("CHANNEL1.DAT")));
}

}  // namespace
}  // namespace gm::e2e
