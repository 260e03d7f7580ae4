// busdemo end to end: the real program in an 80x25 terminal, against the
// simulated bus and against gmsim's "++" controller on a pseudo-terminal
// and on loopback TCP.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

using gm::TmuxSession;

std::string busdemo_bin() { return built_program("busdemo"); }

const TmuxSession::Environment kFastPolls = {{"GM_POLL_NS", "10"}};

// The screens as the terminal shows them (trailing blanks trimmed).
const char kFirstScreen[] =
    "************************************************************************\n"
    "               TERAVALE SERIES-7400 / MODEL-7100 GAUSSMETER\n"
    "                     IEEE-488 DEMONSTATION PROGRAM\n"
    "************************************************************************\n"
    "This program was written to assist users of a SERIES-7400 or MODEL-7100\n"
    " Gaussmeter who wish to control the instrument remotely via the\n"
    " IEEE-488 instrumentation bus.  It runs on an IBM PC compatible under\n"
    " Linux or Windows, built and tested with GNU C++ (C++20).  The intent\n"
    " of this program is to provide the systems programmer with a template to\n"
    " use during the development of his or her own code.  This program requires\n"
    " that the Gaussmeter contain V1.7A or higher software.  The software\n"
    " version number is displayed immediately after power-up.\n"
    "\n"
    "Press any key to continue.....";

const char kSecondScreen[] =
    "The program is designed to operate a METRABYTE IE-488 controller card\n"
    " configured for a memory address of C0000 hex, and I/O base address\n"
    " of 300 hex, DMA channel-3 and INTERRUPT-5.  The GAUSSMETER's device\n"
    " address should be set to 15 decimal using the COMMUNICATIONS FORMAT\n"
    " menu.  To change these parameters see the METRABYTE HARDWARE SETUP\n"
    " definitions in the program and the METRABYTE user's manual.\n"
    "\n"
    "The program will begin by programming the Gaussmeter's MODE for GAUSS-DC,\n"
    " the RANGE for 30 G, PEAK HOLD off and DISPLAY DIGITS, BARGRAPH and BACK-\n"
    " on.  After this field measurements will be aquired and displayed until the\n"
    " user presses any key.  The program will work with a MODEL-7100 or with\n"
    " CHANNEL-1 on a SERIES-7400\n"
    "\n"
    "Press any key to start.....";

// One long line of text as the 80-column pane wraps it, joined again;
// a row before the last that is not full means the text had a line break.
std::string unwrapped(const std::string& capture) {
  std::string joined;
  std::size_t start = 0;
  for (std::size_t end; (end = capture.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_EQ(end - start, 80u) << capture;
    joined += capture.substr(start, end - start);
  }
  return joined + capture.substr(start);
}

// The text of `length` characters that the pane wraps from row `first`
// on: every row but the last is full, its trailing blanks restored.
std::string rows_joined(TmuxSession& session, int first, std::size_t length) {
  std::string text;
  for (int row = first; text.size() < length; ++row) {
    std::string shown = session.row(row);
    if (text.size() + 80 < length) shown.resize(80, ' ');
    text += shown;
    if (row > first + 10) break;
  }
  return text;
}

enum class Link { kSimulatedBus, kGmsimPty, kGmsimTcp };

std::string link_name(const ::testing::TestParamInfo<Link>& info) {
  switch (info.param) {
    case Link::kSimulatedBus:
      return "SimulatedBus";
    case Link::kGmsimPty:
      return "GmsimPseudoTerminal";
    case Link::kGmsimTcp:
      return "GmsimLoopbackTcp";
  }
  return "?";
}

class BusdemoRun : public ::testing::TestWithParam<Link> {
 protected:
  // The busdemo command line for this link, starting gmsim where needed.
  std::string command() {
    switch (GetParam()) {
      case Link::kSimulatedBus:
        return busdemo_bin() + " --sim";
      case Link::kGmsimPty:
        gmsim_ = std::make_unique<GmsimServer>(std::vector<std::string>{"--gpib"});
        return busdemo_bin() + " --gpib=prologix:" + gmsim_->where();
      case Link::kGmsimTcp:
        gmsim_ = std::make_unique<GmsimServer>(
            std::vector<std::string>{"--gpib", "--tcp=0", "--print-port"});
        return busdemo_bin() + " --gpib=prologix:tcp:127.0.0.1:" + gmsim_->where();
    }
    return {};
  }
  std::unique_ptr<GmsimServer> gmsim_;
};

TEST_P(BusdemoRun, WholeDemonstrationAsAPersonSeesIt) {
  TmuxSession session(command(), kFastPolls);
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  EXPECT_EQ(session.capture(), kFirstScreen);
  session.send_keys("x");
  ASSERT_TRUE(session.wait_for_text("Press any key to start....."));
  EXPECT_EQ(session.capture(), kSecondScreen);
  session.send_keys("y");
  ASSERT_TRUE(session.wait_for_text("GAUSSMETER RESPONSE WAS [ME1"));
  session.send_keys("q");
  ASSERT_EQ(session.wait_for_exit(), 0);

  // The measurements scrolled the setup off; the last rows are the last
  // measurement and the unlock.
  std::string screen = session.capture();
  std::size_t last_line = screen.rfind('\n');
  ASSERT_NE(last_line, std::string::npos);
  EXPECT_EQ(screen.substr(last_line + 1), "Unlocking front panel on Gaussmeter.");
  std::string measurement = screen.substr(0, last_line);
  measurement = measurement.substr(measurement.rfind('\n') + 1);
  // "COMMAND SENT WAS [ME100000000]", two tabs (to column 41), then
  // "GAUSSMETER RESPONSE WAS [ME1", the 8-character reading and "]".
  EXPECT_EQ(measurement.substr(0, 40), "COMMAND SENT WAS [ME100000000]          ");
  EXPECT_EQ(measurement.substr(40, 28), "GAUSSMETER RESPONSE WAS [ME1");
  EXPECT_EQ(measurement.size(), 40u + 37u) << measurement;
  EXPECT_EQ(measurement.back(), ']');
}

// The interrupt cuts a controller wait short; that is no board error, so
// no "IEEE-488 ERROR" is shown for it.
TEST_P(BusdemoRun, CtrlCEndsTheRunWithStatus130) {
  TmuxSession session(command(), kFastPolls);
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("xy");
  ASSERT_TRUE(session.wait_for_text("GAUSSMETER RESPONSE WAS [ME1"));
  session.send_key("C-c");
  EXPECT_EQ(session.wait_for_exit(), 130);
  EXPECT_EQ(session.capture().find("IEEE-488 ERROR"), std::string::npos) << session.capture();
}

// The dialogue with the meter, from the trace, is the same on every link:
// the setup the second help screen announces (GAUSS-DC MO12, the 30 G
// range RA12, peak hold off PE11, digits, bargraph and backlight on
// DI1222), each echoed whole, then measurements ME100000000 answered
// "ME1" and an 8-character reading.
TEST_P(BusdemoRun, DialogueInTheTraceIsTheSameOnEveryLink) {
  TempDir dir("busdemo-e2e");
  const std::string trace_path = dir.path("trace.jsonl");
  TmuxSession session(command() + " --trace=" + trace_path, kFastPolls);
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("xy");
  ASSERT_TRUE(session.wait_for_text("GAUSSMETER RESPONSE WAS [ME1"));
  session.send_keys("q");
  ASSERT_EQ(session.wait_for_exit(), 0);

  std::vector<TracedExchange> trace = read_trace(trace_path);
  const char* const setup[] = {"MO12", "RA12", "PE11", "DI1222"};
  ASSERT_GT(trace.size(), std::size(setup));
  for (std::size_t i = 0; i < trace.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(trace[i].accepted);
    if (i < std::size(setup)) {
      EXPECT_EQ(trace[i].sent, setup[i]);
      EXPECT_EQ(trace[i].reply, setup[i]);
    } else {
      EXPECT_EQ(trace[i].sent, "ME100000000");
      EXPECT_EQ(trace[i].reply.substr(0, 3), "ME1");
      EXPECT_EQ(trace[i].reply.size(), 11u) << trace[i].reply;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Links, BusdemoRun,
                         ::testing::Values(Link::kSimulatedBus, Link::kGmsimPty, Link::kGmsimTcp),
                         link_name);

// A meter that never shows its reply ready: after 30 s the run gives up
// with one line of its own below the half-written exchange line, gives
// the front panel back and ends with status 1.
TEST(BusdemoGiveUp, StatusWaitLineStartsOnAFreshLine) {
  GmsimServer sim({"--gpib", "--switched-off"});
  TmuxSession session(busdemo_bin() + " --gpib=prologix:" + sim.where(), kFastPolls);
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("xy");
  ASSERT_EQ(session.wait_for_exit(std::chrono::seconds(90)), 1);
  EXPECT_EQ(session.row(3), "Sending MODE command to Gaussmeter...");
  EXPECT_EQ(session.row(4), "COMMAND SENT WAS [MO12]");
  const std::string line = "busdemo: the gaussmeter at GPIB address 15 on prologix:" + sim.where() +
                           " has not shown status 64 for 30 s (last status 0); check that the "
                           "meter is on and set to address 15";
  EXPECT_EQ(rows_joined(session, 5, line.size()), line);
}

// The "++" adapter goes away during the measurements: its calls fail for
// 10 s, then one line on standard error says what the OS told, with the
// advice the other programs give for a lost device.
TEST(BusdemoGiveUp, LostAdapterIsNamed) {
  auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--gpib"});
  const std::string pty = sim->where();
  TmuxSession session(busdemo_bin() + " --gpib=prologix:" + pty + " 2>err", kFastPolls);
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("xy");
  ASSERT_TRUE(session.wait_for_text("GAUSSMETER RESPONSE WAS [ME1"));
  sim.reset();
  ASSERT_EQ(session.wait_for_exit(std::chrono::seconds(60)), 1);
  EXPECT_EQ(read_file(session.directory() + "/err"),
            "busdemo: lost the GPIB controller prologix:" + pty +
                ": the device hung up (unplugged, or its other end closed); check the "
                "controller and its cable, then run again\n");
}

// The key that ends the measurements is the program's own: the shell
// that reads the terminal after it finds nothing of it.
TEST(BusdemoKeys, KeyThatEndsTheMeasurementsDoesNotReachTheShell) {
  TmuxSession session(
      busdemo_bin() + " --sim; echo \"ended $?\"; read -r line; echo \"shell read [$line]\"",
      kFastPolls);
  ASSERT_TRUE(session.wait_for_text("Press any key to continue....."));
  session.send_keys("x");
  ASSERT_TRUE(session.wait_for_text("Press any key to start....."));
  session.send_keys("y");
  ASSERT_TRUE(session.wait_for_text("GAUSSMETER RESPONSE WAS [ME1"));
  session.send_keys("q");
  ASSERT_TRUE(session.wait_for_text("ended 0"));
  session.send_key("Enter");
  ASSERT_EQ(session.wait_for_exit(), 0);
  EXPECT_TRUE(session.wait_for_text("shell read []"));
}

// A meter that answers a set-up command, but never with its echo (here
// "?" for the mode of a channel 1 that is not fitted): after ten such
// exchanges the run gives up with one line, gives the front panel back
// and ends with status 1. The README promises the give-up; `timeout` and
// the 1 MB output limit keep a run that never ends from holding the test.
TEST(BusdemoGiveUp, MeterRejectingASetUpCommand) {
  TempDir dir("busdemo-e2e");
  write_file(dir.path("no_channel_1.toml"),
             "model = \"SERIES-7400\"\n[[channel]]\npresent = false\n");
  ChildSetup setup;
  setup.directory = dir.path();
  setup.file_size_limit = 1 << 20;
  ChildResult result =
      run_child({"timeout", "20", busdemo_bin(), "--sim=no_channel_1.toml"}, setup);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "busdemo: the gaussmeter at GPIB address 15 on sim:no_channel_1.toml answered MO12 10 "
            "times in a row with a reply that does not match it (last [?]); check that channel 1 "
            "is fitted and the meter has V1.7A or later software\n");
  std::string rejected;
  for (int i = 0; i < 10; ++i)
    rejected += "COMMAND SENT WAS [MO12]\t\tGAUSSMETER RESPONSE WAS [?]\n";
  const std::string setup_start = "Sending MODE command to Gaussmeter...\n";
  std::size_t at = result.out.find(setup_start);
  ASSERT_NE(at, std::string::npos) << result.out.substr(0, 2000);
  EXPECT_EQ(result.out.substr(at + setup_start.size()), rejected);
}

// Standard output closed at the start, and a trace that cannot be
// written: the trace stays JSON lines, and its failure is told.
TEST(BusdemoStart, TraceStaysCleanAndItsFailureIsTold) {
  TempDir dir("busdemo-e2e");
  ChildSetup setup;
  setup.directory = dir.path();
  setup.closed_descriptors = {1};
  ChildResult closed = run_child({busdemo_bin(), "--sim", "--trace=trace.jsonl"}, setup);
  EXPECT_EQ(closed.status, 0);
  std::vector<TracedExchange> trace = read_trace(dir.path("trace.jsonl"));  // JSON lines only
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().sent.substr(0, 3), "ME1");

  ChildResult full = run_child({busdemo_bin(), "--sim", "--trace=/dev/full"});
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.err,
            "busdemo: cannot write trace file /dev/full: No space left on device; the trace is "
            "incomplete\n");
}

TEST(BusdemoStart, SimulatedMeterFileMustBeAFile) {
  TempDir dir("busdemo-e2e");
  ChildResult empty = run_child({busdemo_bin(), "--sim="});
  EXPECT_EQ(empty.status, 64);
  EXPECT_EQ(empty.err,
            "busdemo: option --sim= needs a value: --sim=..., or --sim alone\n"
            "Try 'busdemo --help' for more information.\n");
  ChildResult directory = run_child({busdemo_bin(), "--sim=" + dir.path()});
  EXPECT_EQ(directory.status, 66);
  EXPECT_EQ(directory.err,
            "busdemo: cannot load meter description " + dir.path() + ": Is a directory\n");
}

// busdemo takes no words of its own; a value for --sim goes with "=".
TEST(BusdemoStart, StrayWordsAreUsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--sim", "meter.toml"},
       "busdemo: 'meter.toml' is not an option; a file for --sim goes as --sim=meter.toml\n"},
      {{"--gpib=sim", "extra", "words"},
       "busdemo: 'extra' is not an option; busdemo takes no other words\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> argv = {busdemo_bin()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildResult r = run_child(argv);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "Try 'busdemo --help' for more information.\n");
  }
}

TEST(BusdemoStart, WithoutAControllerSaysHowToNameOne) {
  TmuxSession session("env -u GM_GPIB " + busdemo_bin(), kFastPolls);
  ASSERT_EQ(session.wait_for_exit(), 1);
  EXPECT_EQ(unwrapped(session.capture()),
            "busdemo: no GPIB controller named; set GM_GPIB or give --gpib=ADDRESS "
            "(prologix:/dev/ttyUSB0, prologix:tcp:HOST[:PORT]), or --sim for the simulated "
            "meter");
}

TEST(BusdemoStart, AnAdapterThatCannotBeOpenedGivesOneLine) {
  TmuxSession session(busdemo_bin() + " --gpib=prologix:/nonexistent/ttyUSB7", kFastPolls);
  ASSERT_EQ(session.wait_for_exit(), 1);
  EXPECT_EQ(unwrapped(session.capture()),
            "busdemo: GPIB controller prologix:/nonexistent/ttyUSB7: open "
            "/nonexistent/ttyUSB7: No such file or directory; plug the device in or give "
            "another --gpib");
}

TEST(BusdemoStart, GpibAndSimTogetherAreAUsageError) {
  ChildResult outcome = run_child({busdemo_bin(), "--gpib=sim", "--sim"});
  EXPECT_EQ(outcome.status, 64);
  EXPECT_EQ(outcome.err,
            "busdemo: --gpib and --sim name the controller twice; give one of them\n"
            "Try 'busdemo --help' for more information.\n");
}

// The trace file is made before the adapter is opened, as in serdemo: a
// bad trace path is told (status 73) even when the adapter is missing too.
TEST(BusdemoStart, TraceIsCreatedBeforeTheAdapterIsOpened) {
  TempDir dir("busdemo-e2e");
  ChildResult outcome = run_child({busdemo_bin(), "--gpib=prologix:/nonexistent/ttyUSB7",
                                   "--trace=" + dir.path("no/dir/t.jsonl")});
  EXPECT_EQ(outcome.status, 73);
  EXPECT_EQ(outcome.err, "busdemo: cannot create trace file " + dir.path("no/dir/t.jsonl") +
                             ": No such file or directory; give --trace a file in a writable "
                             "directory\n");
}

TEST(BusdemoStart, TheEnvironmentNamesTheControllerAndAnOptionBeatsIt) {
  TmuxSession session(busdemo_bin() + " --gpib=prologix:/nonexistent/x",
                      {{"GM_POLL_NS", "10"}, {"GM_GPIB", "sim"}});
  ASSERT_EQ(session.wait_for_exit(), 1);
  TmuxSession from_environment(busdemo_bin(), {{"GM_POLL_NS", "10"}, {"GM_GPIB", "sim"}});
  EXPECT_TRUE(from_environment.wait_for_text("Press any key to continue....."));
}

}  // namespace
}  // namespace gm::e2e
