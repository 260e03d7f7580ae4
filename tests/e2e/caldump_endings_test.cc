// How caldump ends when something around it fails, against gmsim over a
// pseudo-terminal: a closed standard output, a device lost or held by
// another program, a meter that never answers, closed standard
// descriptors, a trace that cannot be written, bad settings (a full disk:
// caldump_files_test.cc).
// Each case checks the exit status, the whole standard error line and the
// files left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tests/e2e/caldump_e2e.h"
#include "tests/support/built_program.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

const std::vector<std::string> kQuiet = {"COM1",    "9600",    "N",         "1",
                                         "one.dat", "two.dat", "three.dat", "N"};

std::vector<std::string> with(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

void expect_complete_report(const std::string& path) {
  std::vector<std::string> lines = crlf_lines(read_file(path));
  ASSERT_EQ(lines.size(), 226u) << path;
  EXPECT_EQ(lines[0].substr(0, 19), "GAUSSMETER CHANNEL-") << path;
}

// `caldump | head -c 10` on a terminal: the reader goes away after the
// first screen line. The unload goes on to the reports and NOTEST, the
// status is the run's own and the keyboard modes are given back.
TEST(CaldumpEndings, ClosedStandardOutputFinishesTheRun) {
  GmsimServer sim;
  TempDir dir("caldump-endings");
  TmuxSession session("stty -g > modes.before; { " + caldump_bin() + " --device=" + sim.where() +
                          " --trace=trace.json; echo $? > status; } | head -c 10 > shown;"
                          " stty -g > modes.after",
                      {{"GM_POLL_NS", "20"}}, dir.path());
  ASSERT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(read_file(dir.path("status")), "0\n");
  EXPECT_EQ(read_file(dir.path("shown")).size(), 10u);
  EXPECT_EQ(read_file(dir.path("modes.after")), read_file(dir.path("modes.before")));
  for (const char* f : {"CHANNEL1.DAT", "CHANNEL2.DAT", "CHANNEL3.DAT"}) {
    expect_complete_report(dir.path(f));
  }
  std::vector<TracedExchange> trace = read_trace(dir.path("trace.json"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().sent, "TESX");
  EXPECT_TRUE(trace.back().accepted);
}

// The meter's line goes away in the middle of the unload (gmsim ends, as
// a pulled adapter would): error 2 and, after it, one line naming the
// device, the COM port and what the OS said.
TEST(CaldumpEndings, DeviceLostDuringTheUnloadIsNamed) {
  auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--pace"});
  const std::string pty = sim->where();
  TempDir dir("caldump-endings");
  ChildSetup setup = program_setup(dir.path());
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  pid_t caldump =
      start_child(with({caldump_bin(), "--device=" + pty, "--trace=trace.json"}, kQuiet), setup, -1,
                  fileno(err));
  ASSERT_TRUE(wait_for_trace_lines(dir.path("trace.json"), 20));
  sim.reset();
  EXPECT_EQ(wait_child(caldump), 2);
  EXPECT_EQ(contents_of(err),
            "caldump: lost " + pty +
                " (COM1): the device hung up (unplugged, or its other end closed); check "
                "the cable and the meter, then run again\n");
  EXPECT_FALSE(file_exists(dir.path("one.dat")));
}

// The line goes away while NOTEST waits for its reply, after the three
// reports were written: the run succeeded, and the line says so, and that
// the meter may still be in test mode; it does not ask for another run.
TEST(CaldumpEndings, DeviceLostDuringTheLastNotestIsNoFailure) {
  // NOTEST is never answered, so caldump waits 0.3 s per attempt.
  auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--fault=drop,command=TESX"});
  const std::string pty = sim->where();
  TempDir dir("caldump-endings");
  ChildSetup setup = program_setup(dir.path());
  setup.environment = {{"GM_POLL_NS", "300"}};
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  pid_t caldump =
      start_child(with({caldump_bin(), "--device=" + pty, "--trace=trace.json"}, kQuiet), setup, -1,
                  fileno(err));
  // The first NOTEST attempt is traced once its reply wait is over.
  auto notest_traced = [&] {
    return read_file(dir.path("trace.json")).find("\"sent\":\"TESX\"") != std::string::npos;
  };
  for (int waited = 0; !notest_traced() && waited < 200; ++waited) usleep(100'000);
  ASSERT_TRUE(notest_traced());
  sim.reset();
  EXPECT_EQ(wait_child(caldump), 0);
  EXPECT_EQ(contents_of(err),
            "caldump: lost " + pty +
                " (COM1) after the reports were written: the device hung up (unplugged, or its "
                "other end closed); the three reports are complete, but the meter may still be "
                "in test mode: power it down and back up\n");
  for (const char* f : {"one.dat", "two.dat", "three.dat"}) expect_complete_report(dir.path(f));
  EXPECT_EQ(traced_commands(dir.path("trace.json")).back(), "TESX");
}

// No answer to TEST: one line says which device and line format were
// tried, and when the first word was no COM port, that COM1 was used.
TEST(CaldumpEndings, NoAnswerSaysWhatWasTried) {
  GmsimServer sim({"--switched-off"});
  const std::string check = "; check the cable, the port and the meter's COMMUNICATIONS FORMAT\n";
  const struct {
    std::vector<std::string> words;
    Environment environment;
    std::string line;
  } cases[] = {
      {{"--device=" + sim.where()},
       {},
       "caldump: no answer from " + sim.where() + " (COM1) at 9600 8N1" + check},
      {{"/dev/ttyUSB0", "9600", "N", "1", "a", "b", "c", "N"},
       {{"GM_COM1", sim.where()}},
       "caldump: no answer from " + sim.where() +
           " (COM1, as \"/dev/ttyUSB0\" is not COM1 to COM4; --device=PATH names a device) at "
           "9600 8N1" +
           check},
      {{"com3", "4800", "e", "2", "a", "b", "c", "n"},
       {{"GM_COM3", sim.where()}},
       "caldump: no answer from " + sim.where() + " (COM3) at 4800 8E2" + check},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    TempDir dir("caldump-endings");
    ChildResult r = run_caldump(c.words, dir.path(), c.environment);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.line);
    EXPECT_FALSE(file_exists(dir.path("a")));
  }
}

// Words caldump does not take as typed fall back to their place's default,
// as always, and each is named once on standard error, in quiet mode too;
// words that mean what they say are not. The in-process meter runs at
// 9600 8N1, so every case here reaches the end.
TEST(CaldumpEndings, WordsNotTakenAsTypedAreNamed) {
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"COM7", "19200", "M", "3", "a", "b", "c", "X", "extra", "more"},
       "caldump: COM7 is not COM1 to COM4; using COM1\n"
       "caldump: 19200 is not a rate the meter offers; using 9600\n"
       "caldump: M is not a parity the meter offers (E, O or N); using none\n"
       "caldump: 3 is not a number of stop bits the meter offers (1 or 2); using 1\n"
       "caldump: X is not Y or N; the screens are shown\n"
       "caldump: ignored after the eighth word: extra more\n"},
      {{"com01", "9600baud", "none", "01", "a", "b", "c", "Nope"},
       "caldump: com01 is taken as COM1\n"
       "caldump: 9600baud is taken as 9600\n"
       "caldump: 01 is taken as 1\n"
       "caldump: Nope is taken as N (quiet mode)\n"},
      {{"com1", "9600", "n", "1", "a", "b", "c", "no"}, ""},
      {{"COM1", "9600", "NONE", "1", "a", "b", "c", "N"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    TempDir dir("caldump-endings");
    ChildResult r = run_caldump(with({"--sim"}, c.words), dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(file_exists(dir.path("c")));
  }
}

// A second caldump on a device the first one holds: "in use", who holds
// it, and advice that fits how the device was named.
TEST(CaldumpEndings, DeviceInUseNamesTheHolder) {
  GmsimServer sim({"--switched-off"});
  TempDir dir("caldump-endings");
  ChildSetup setup = program_setup(dir.path());
  // Each TEST attempt waits a full second: the first run holds the device.
  setup.environment = {{"GM_POLL_NS", "1000"}};
  pid_t first = start_child(
      with({caldump_bin(), "--device=" + sim.where(), "--trace=first.json"}, kQuiet), setup);
  // Its first TEST attempt is traced only once the device is open and held.
  ASSERT_TRUE(wait_for_trace_lines(dir.path("first.json"), 2));
  const std::string in_use = "caldump: cannot open " + sim.where() +
                             " (COM1): in use by caldump (pid " + std::to_string(first) +
                             "); close the other program or ";
  ChildResult by_option = run_caldump(with({"--device=" + sim.where()}, kQuiet), dir.path());
  ChildResult by_environment = run_caldump(kQuiet, dir.path(), {{"GM_COM1", sim.where()}});
  kill(first, SIGTERM);
  EXPECT_EQ(wait_child(first), 143);
  EXPECT_EQ(by_option.status, 1);
  EXPECT_EQ(by_option.err, in_use + "give another --device\n");
  EXPECT_EQ(by_environment.status, 1);
  EXPECT_EQ(by_environment.err, in_use + "set GM_COM1\n");
}

// Started with standard output closed, the trace file would otherwise
// become descriptor 1 and get the screens.
TEST(CaldumpEndings, ClosedStandardDescriptorsKeepTheTraceClean) {
  GmsimServer sim;
  TempDir dir("caldump-endings");
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    ChildSetup setup = program_setup(dir.path());
    setup.closed_descriptors = closed;
    ChildResult r =
        run_child({caldump_bin(), "--device=" + sim.where(), "--trace=trace.json"}, setup);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.path("trace.json")).find("Establishing"), std::string::npos);
    std::vector<TracedExchange> trace = read_trace(dir.path("trace.json"));  // JSON lines only
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().sent, "TESX");
    expect_complete_report(dir.path("CHANNEL3.DAT"));
  }
}

// A trace on a full device: the run and its reports as always, and one
// line at the end that the trace is incomplete.
TEST(CaldumpEndings, TraceThatCannotBeWrittenIsTold) {
  GmsimServer sim;
  TempDir dir("caldump-endings");
  ChildResult r =
      run_caldump(with({"--device=" + sim.where(), "--trace=/dev/full"}, kQuiet), dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "caldump: cannot write trace file /dev/full: No space left on device; the trace is "
            "incomplete, the reports are not affected\n");
  expect_complete_report(dir.path("three.dat"));
}

// The trace names the device as it was given, a non-ASCII path included.
TEST(CaldumpEndings, TracePortIsThePathAsGiven) {
  TempDir dir("caldump-endings");
  const std::string link = dir.path("m\xC3\xBC\x6E\xC3\xAF");  // "münï"
  GmsimServer sim({"--link=" + link});
  ChildResult r = run_caldump(with({"--device=" + link, "--trace=trace.json"}, kQuiet), dir.path());
  EXPECT_EQ(r.status, 0);
  std::vector<TracedExchange> trace = read_trace(dir.path("trace.json"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front().port, link);
}

// Settings that cannot work are refused before anything is opened.
TEST(CaldumpEndings, BadSettingsAreUsageErrors) {
  TempDir dir("caldump-endings");
  const std::string period_advice =
      " is no poll period; give whole nanoseconds from 1 to 1000000000 (1 s), or unset it\n"
      "Try 'caldump --help' for more information.\n";
  const struct {
    std::vector<std::string> words;
    Environment environment;
    int status;
    std::string err;
  } cases[] = {
      {{"--sim="},
       {},
       64,
       "caldump: option --sim= needs a value: --sim=..., or --sim alone\n"
       "Try 'caldump --help' for more information.\n"},
      {{"--sim=" + dir.path()},
       {},
       66,
       "caldump: cannot load meter description " + dir.path() + ": Is a directory\n"},
      {{"--sim"}, {{"GM_POLL_NS", "0"}}, 64, "caldump: GM_POLL_NS=\"0\"" + period_advice},
      {{"--sim"},
       {{"GM_POLL_NS", "1000000001"}},
       64,
       "caldump: GM_POLL_NS=\"1000000001\"" + period_advice},
      {{"--sim"},
       {{"GM_POLL_NS", "18446744073709551617"}},
       64,
       "caldump: GM_POLL_NS=\"18446744073709551617\"" + period_advice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ChildResult r = run_caldump(c.words, dir.path(), c.environment);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(file_exists(dir.path("CHANNEL1.DAT")));
  }
}

}  // namespace
}  // namespace gm::e2e
