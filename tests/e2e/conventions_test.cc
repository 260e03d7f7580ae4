// What every program answers alike: --version and -V, --help and -h, a
// usage error, an option's value as the next word, output that cannot be
// written, and the first line of a trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

// Every program the suite installs, as the build lists them.
const std::vector<std::string> kPrograms = [] {
  // GM_PROGRAM_NAMES is one string with the names separated by white space, and `>>` splits it. A
  // program added to that list is covered by all the loops below without a change here.
  std::vector<std::string> names;
  std::istringstream in(GM_PROGRAM_NAMES);
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}();

ChildResult run(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {built_program(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_child(argv, program_setup());
}

TEST(Conventions, VersionIsTheSuitesWithCopyrightAndLicence) {
  for (const std::string& program : kPrograms) {
    for (const char* option : {"--version", "-V"}) {
      SCOPED_TRACE(program + " " + option);
      ChildResult r = run(program, {option});
      EXPECT_EQ(r.status, 0);
      // GM_VERSION is a string literal that the compiler joins to its neighbours. The whole output
      // is compared, so an extra line in one program fails as well.
      EXPECT_EQ(r.out, program + " (gmtools) " GM_VERSION "\n" +
                           "Copyright (C) 2026 The gmtools developers\n"
                           "License MIT\n");
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(Conventions, HelpStartsWithUsageAndTheShortFormIsTheSame) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    ChildResult long_form = run(program, {"--help"});
    EXPECT_EQ(long_form.status, 0);
    // 7 is the length of "Usage: " and the 1 is the space after the name: 15 characters for
    // caldump. With the space included, a longer name that merely begins with this one does not
    // pass.
    EXPECT_EQ(long_form.out.substr(0, 7 + program.size() + 1), "Usage: " + program + " ");
    EXPECT_EQ(long_form.err, "");
    ChildResult short_form = run(program, {"-h"});
    EXPECT_EQ(short_form.status, 0);
    // The text itself differs between programs, so the short form is compared with the long one
    // and not with a fixed string.
    EXPECT_EQ(short_form.out, long_form.out);
  }
}

TEST(Conventions, UsageErrorIsOneLineAndTheHint) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    ChildResult r = run(program, {"--bogus"});
    // 64 is the sysexits number for a usage error.
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, program + ": unknown option --bogus\nTry '" + program +
                         " --help' for more information.\n");
  }
}

// Standard output on a full disk: the text that could not be written is
// told as gmreport tells it, with status 74, for every program's texts.
TEST(Conventions, OutputThatCannotBeWrittenIsTold) {
  const std::set<std::string> listing_ports = {"caldump", "serdemo", "busdemo", "gmsim", "gmlog"};
  // gmlog is built, if not yet installed.
  std::set<std::string> programs(kPrograms.begin(), kPrograms.end());
  programs.insert("gmlog");
  for (const std::string& program : programs) {
    std::vector<std::string> options = {"--help", "--version"};
    if (listing_ports.count(program) != 0) options.push_back("--list-ports");
    for (const std::string& option : options) {
      SCOPED_TRACE(program + " " + option);
      int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(full, 0);
      std::FILE* err = std::tmpfile();
      ASSERT_NE(err, nullptr);
      pid_t pid = start_child({built_program(program), option}, {}, full, fileno(err));
      close(full);
      EXPECT_EQ(wait_child(pid), 74);
      EXPECT_EQ(contents_of(err),
                program + ": cannot write standard output: No space left on device\n");
    }
  }
}

// The first line names the run; every exchange after it has its time in
// fixed-point form.
void expect_trace_of(const std::string& text, const std::string& program,
                     const std::string& device) {
  std::vector<std::string> lines = text_lines(text);
  // Two lines are the least that is useful: the heading and one exchange. A failure here also
  // returns before lines[0] is touched, though only from this function; the calling test goes on.
  ASSERT_GE(lines.size(), 2u) << text;
  // regex_match must cover the entire heading, so a field added to it fails. The exchange lines
  // use regex_search anchored at the start, because what follows the program name differs from
  // line to line.
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(R"(\{"program":")" + program + R"(","version":")" GM_VERSION R"(","device":")" +
                 device + R"(","start":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d"\})")))
      << lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_search(lines[i],
                                  std::regex(R"(^\{"t":\d+\.\d{6},"program":")" + program + "\"")))
        << lines[i];
  }
}

TEST(Conventions, TraceNamesProgramVersionDeviceAndStart) {
  TempDir dir("conventions");
  ChildSetup setup = program_setup(dir.path());
  ChildResult caldump = run_child({built_program("caldump"), "--sim", "--trace=" + dir.path("t"),
                                   "COM1", "9600", "N", "1", "a", "b", "c", "N"},
                                  setup);
  EXPECT_EQ(caldump.status, 0) << caldump.err;
  expect_trace_of(read_file(dir.path("t")), "caldump", "sim");

  std::string log = dir.path("gmsim.jsonl");
  std::string pty;
  {
    GmsimServer gmsim({"--log=" + log});
    pty = gmsim.where();
    ChildResult quiet = run_child(
        {built_program("caldump"), "--device=" + pty, "COM1", "9600", "N", "1", "a", "b", "c", "N"},
        setup);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
  }
  expect_trace_of(read_file(log), "gmsim", pty);
}

// An option that needs a value takes the next word as well as "=VALUE",
// as GNU programs do, and --trace names the JSON-lines log everywhere
// (gmsim's --log stays its other name). caldump's positional words after
// the options keep their places: the com word after a bare --sim is a
// com word.
TEST(Conventions, ValueOfAnOptionMayBeTheNextWord) {
  TempDir dir("conventions");
  ChildSetup setup = program_setup(dir.path());
  const struct {
    std::string program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"caldump",
       {"--device", "sim", "--trace", "caldump.jsonl", "COM1", "9600", "N", "1", "a", "b", "c",
        "N"}},
      {"serdemo", {"--device", "sim", "--trace", "serdemo.jsonl"}},
      {"busdemo", {"--gpib", "sim", "--trace", "busdemo.jsonl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> argv = {built_program(c.program)};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ChildResult r = run_child(argv, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_trace_of(read_file(dir.path(c.program + ".jsonl")), c.program, "sim");
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path("c"))) << "caldump's third report name was taken";

  ChildResult positional = run_child(
      {built_program("caldump"), "--sim", "COM1", "9600", "N", "1", "x.dat", "y.dat", "z.dat", "N"},
      setup);
  EXPECT_EQ(positional.status, 0) << positional.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path("z.dat")));

  for (const char* option : {"--trace", "--log"}) {
    SCOPED_TRACE(option);
    std::string log = dir.path(std::string("gmsim") + option + ".jsonl");
    std::string pty;
    {
      GmsimServer gmsim({option, log});
      pty = gmsim.where();
      ChildResult quiet = run_child(
          {built_program("caldump"), "--device", pty, "COM1", "9600", "N", "1", "a", "b", "c", "N"},
          setup);
      EXPECT_EQ(quiet.status, 0) << quiet.err;
    }
    expect_trace_of(read_file(log), "gmsim", pty);
  }
}

}  // namespace
}  // namespace gm
