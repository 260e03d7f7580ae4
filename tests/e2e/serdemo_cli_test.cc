// serdemo's command line and its ways out before the demonstration: the
// options, a COM1 that cannot be opened, bad files; and a whole run with
// no keyboard and no terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>

#include "tests/e2e/serdemo_e2e.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

// Runs serdemo in `dir` with `arguments`, standard input at end of file
// and GM_POLL_NS short.
ChildResult run_serdemo(const TempDir& dir, const std::vector<std::string>& arguments,
                        const Environment& environment = {}) {
  ChildSetup setup;
  setup.directory = dir.path();
  setup.environment = {{"GM_POLL_NS", "10"}};
  setup.environment.insert(setup.environment.end(), environment.begin(), environment.end());
  std::vector<std::string> argv = {serdemo_path()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_child(argv, setup);
}

TEST(SerdemoCommandLine, EndsBeforeTheDemonstration) {
  TempDir dir("serdemo-e2e");
  dir.write("bad.toml", "model = \"MODEL-9999\"\n");
  const std::string missing = dir.path() + "/no-such-tty";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment environment;
    int status;
    std::string err;  // the whole of standard error
  } cases[] = {
      {"unknown option",
       {"--bogus"},
       {},
       64,
       "serdemo: unknown option --bogus\nTry 'serdemo --help' for more information.\n"},
      {"device twice",
       {"--sim", "--device=/dev/null"},
       {},
       64,
       "serdemo: --device and --sim name the meter twice; give one of them\n"
       "Try 'serdemo --help' for more information.\n"},
      // The advice's way out follows how the device was named.
      {"device missing",
       {"--device=" + missing},
       {},
       1,
       "serdemo: cannot open " + missing +
           " (COM1): No such file or directory; plug the device in or give another --device\n"},
      {"GM_COM1 missing",
       {},
       {{"GM_COM1", missing}},
       1,
       "serdemo: cannot open " + missing +
           " (COM1): No such file or directory; plug the device in or set GM_COM1\n"},
      {"poll period out of range",
       {"--sim"},
       {{"GM_POLL_NS", "5000000000"}},
       64,
       "serdemo: GM_POLL_NS=\"5000000000\" is no poll period; give whole nanoseconds from 1 to "
       "1000000000 (1 s), or unset it\nTry 'serdemo --help' for more information.\n"},
      // A value for --sim goes with "=": a word after the bare option is
      // no description file, and serdemo takes no words of its own.
      {"description without =",
       {"--sim", "meter.toml"},
       {},
       64,
       "serdemo: 'meter.toml' is not an option; a file for --sim goes as --sim=meter.toml\n"
       "Try 'serdemo --help' for more information.\n"},
      {"stray word",
       {"--device=sim", "extra", "words"},
       {},
       64,
       "serdemo: 'extra' is not an option; serdemo takes no other words\n"
       "Try 'serdemo --help' for more information.\n"},
      {"empty description name",
       {"--sim="},
       {},
       64,
       "serdemo: option --sim= needs a value: --sim=..., or --sim alone\n"
       "Try 'serdemo --help' for more information.\n"},
      {"description is a directory",
       {"--sim=" + dir.path()},
       {},
       66,
       "serdemo: cannot load meter description " + dir.path() + ": Is a directory\n"},
      {"trace cannot be created",
       {"--sim", "--trace=" + dir.path() + "/no/dir/t.jsonl"},
       {},
       73,
       "serdemo: cannot create trace file " + dir.path() +
           "/no/dir/t.jsonl: No such file or directory; give --trace a file in a writable "
           "directory\n"},
      {"description unreadable",
       {"--sim=absent.toml"},
       {},
       66,
       "serdemo: cannot load meter description absent.toml: No such file or directory\n"},
      {"description malformed",
       {"--sim=bad.toml"},
       {},
       65,
       "serdemo: cannot load meter description bad.toml:1: unknown model "
       "\"MODEL-9999\" (SERIES-7400 or MODEL-7100)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult outcome = run_serdemo(dir, c.arguments, c.environment);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "") << "no screen before the line is known";
    EXPECT_EQ(outcome.err, c.err);
  }
}

// Standard output closed at the start: the trace must not take its place
// and get the screens. A trace that cannot be written is told at the end.
TEST(SerdemoCommandLine, TraceStaysCleanAndItsFailureIsTold) {
  TempDir dir("serdemo-e2e");
  ChildSetup setup;
  setup.directory = dir.path();
  setup.environment = {{"GM_POLL_NS", "10"}};
  setup.closed_descriptors = {1};
  // Both runs at once: each takes its demonstration's pauses.
  pid_t closed = start_child({serdemo_path(), "--sim", "--trace=trace.jsonl"}, setup);
  ChildResult full = run_serdemo(dir, {"--sim", "--trace=/dev/full"});
  EXPECT_EQ(wait_child(closed), 0);
  std::vector<TracedExchange> trace = read_trace(dir.path() + "/trace.jsonl");  // JSON lines only
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().sent, "LO1");

  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.err,
            "serdemo: cannot write trace file /dev/full: No space left on device; the trace is "
            "incomplete\n");
}

// The meter's line goes away in the middle of the run (gmsim ends, as a
// pulled adapter would): the run goes to its end, then one line names the
// device, COM1 and what the OS said, and the status is 1.
TEST(SerdemoCommandLine, DeviceLostDuringTheRunIsNamed) {
  // Silent from its third command on: the run is still in its exchanges,
  // timing out, when the line goes.
  auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--silent-from=3"});
  const std::string pty = sim->where();
  TempDir dir("serdemo-e2e");
  ChildSetup setup = program_setup(dir.path());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out != nullptr && err != nullptr);
  pid_t serdemo = start_child({serdemo_path(), "--device=" + pty, "--trace=trace.jsonl"}, setup,
                              fileno(out), fileno(err));
  // The trace's first line and three exchanges.
  bool traced = wait_for_trace_lines(dir.path("trace.jsonl"), 4);
  sim.reset();
  EXPECT_EQ(wait_child(serdemo), 1);
  ASSERT_TRUE(traced) << "serdemo did not get to its exchanges";
  std::fclose(out);
  EXPECT_EQ(contents_of(err),
            "serdemo: lost " + pty +
                " (COM1): the device hung up (unplugged, or its other end closed); check "
                "the cable and the meter, then run again\n");
}

TEST(SerdemoCommandLine, HelpAndVersion) {
  TempDir dir("serdemo-e2e");
  ChildResult help = run_serdemo(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Standard input at end of file counts as a key"), std::string::npos);
  EXPECT_EQ(help.err, "");
  ChildResult version = run_serdemo(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "serdemo (gmtools) " GM_VERSION);
}

// No keyboard (end of file) and no terminal: both screens pass, the
// measurements end after the first, and the text carries no escape sequence.
TEST(SerdemoCommandLine, KeyboardAtEndOfFileRunsThrough) {
  TempDir dir("serdemo-e2e");
  ChildResult outcome = run_serdemo(dir, {"--sim"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos);
  // The reading itself is the meter's: "ME1" and eight more characters.
  const std::regex tail(
      "Programming DISPLAY FORMAT, bargraph, digits and backlight on\\.\\.\\.\n"
      "Command sent = DI1222\t GM response = DI1222\r\n"
      "Acquiring field measurements from Gaussmeter\\.\\.\\.\n"
      "       Press any key to terminate\\.\n"
      "Command sent = ME100000000\t GM response = ME1[^\r\n]{8}\r\n"
      "Unlocking front panel of Gaussmeter\\.\\.\\.\n"
      "Command sent = LO1\t GM response = LO1\r\n$");
  EXPECT_TRUE(std::regex_search(outcome.out, tail)) << outcome.out;
}

}  // namespace
}  // namespace gm::e2e
