// caldump against gmsim over a pseudo-terminal, and in-process with --sim:
// exit statuses, NOTEST, the report files byte for byte, quiet mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/caldump_e2e.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

// go() and FailureTable spell these three names out again in their argument lists, and files()
// looks for exactly these. A name changed in one place has to change in the others.
const std::vector<std::string> kFiles = {"one.dat", "two.dat", "three.dat"};

// One caldump run with a directory of its own. The tests read `result`, `sent` and the report
// files after the run, so a QuietRun has to outlive every look at its directory. go() fills the
// fields, and FailureTable fills them itself because it varies a file name.
struct QuietRun {
  TempDir dir{"caldump-e2e"};
  ChildResult result;
  std::vector<std::string> sent;

  // caldump COM1 9600 N 1 one.dat two.dat three.dat N, plus `options`.
  void go(const std::vector<std::string>& options) {
    std::vector<std::string> words = options;
    words.push_back("--trace=" + dir.path("trace.json"));
    for (const char* w : {"COM1", "9600", "N", "1", "one.dat", "two.dat", "three.dat", "N"}) {
      words.push_back(w);
    }
    // The relative report names end up in dir.path(), which is where the tests read them back.
    result = run_caldump(words, dir.path());
    // The trace can be read only now: the child has ended, and the command list comes from the
    // file it wrote.
    sent = traced_commands(dir.path("trace.json"));
  }
  // Whole commands are compared, so "TEST" does not count "TESX".
  long count(const std::string& command) const {
    return std::count(sent.begin(), sent.end(), command);
  }
  // Gives 0 to 3. Other names do not count, so a run told to write missing/one.dat can still show
  // whether two.dat or three.dat appeared.
  int files() const {
    int n = 0;
    for (const std::string& f : kFiles) n += file_exists(dir.path(f)) ? 1 : 0;
    return n;
  }
};

TEST(CaldumpRuns, FullUnloadOverAPseudoTerminal) {
  GmsimServer sim({example_file("three_probes.toml")});
  QuietRun run;
  run.go({"--device=" + sim.where()});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "");
  // 1314 is 2 + 3 + 3 x 436 + 1. The 436 is what one channel with a probe costs, as in the sum of
  // ReportLinesFromAHandMadeImage, and here all three channels have one. A single repeated or
  // dropped command breaks the equality.
  EXPECT_EQ(run.sent.size(), 1314u);
  EXPECT_EQ(run.count("TEST"), 2);
  EXPECT_EQ(run.count("TESX"), 1);
  // Together with the count of one, this puts the only TESX at the very end, after the last read.
  EXPECT_EQ(run.sent.back(), "TESX");
  for (const std::string& f : kFiles) {
    std::vector<std::string> lines = crlf_lines(read_file(run.dir.path(f)));
    // Each report has 226 lines whatever was found on the channel; the hand-made image below gets
    // the same number for an absent one.
    EXPECT_EQ(lines.size(), 226u) << f;
  }
  // The same meter in-process writes the same reports.
  QuietRun in_process;
  in_process.go({"--sim=" + example_file("three_probes.toml")});
  EXPECT_EQ(in_process.result.status, 0);
  for (const std::string& f : kFiles) {
    EXPECT_EQ(read_file(in_process.dir.path(f)), read_file(run.dir.path(f))) << f;
  }
}

TEST(CaldumpRuns, LateRepliesOverAPseudoTerminalAreNotTakenForOthers) {
  // One EEPROM reply far later than the time-out, and replies now and then
  // with a CR ahead of them: the rest of each arrives while later commands
  // wait for theirs. The reports are still the meter's own.
  GmsimServer sim({example_file("three_probes.toml"),
                   "--fault=slow,command=$*ER,from=100,count=1,delay_ms=200",
                   "--fault=stray,command=$*ER,char=\r,rate=0.01"});
  // The slow fault is set to strike once, while the stray CR comes by chance at a rate of 0.01.
  // The slow one is therefore what the strict comparison of command counts below can lean on.
  QuietRun run;
  run.go({"--device=" + sim.where()});
  EXPECT_EQ(run.result.status, 0);
  // The in-process run has no faults. It supplies both the expected bytes and the number of
  // commands an undisturbed unload takes.
  QuietRun clean;
  clean.go({"--sim=" + example_file("three_probes.toml")});
  EXPECT_GT(run.sent.size(), clean.sent.size());  // the faults were met and worked through
  for (const std::string& f : kFiles) {
    EXPECT_EQ(read_file(run.dir.path(f)), read_file(clean.dir.path(f))) << f;
  }
}

// Channel 1 with a probe and hand-set EEPROM bytes; channel 2 absent;
// channel 3 without a probe, layout word 1170.
const char kHandMade[] = R"(
model = "SERIES-7400"
[[channel]]
[channel.meter]
bytes = [
  { address = 56, values = [0x00, 0x00, 0xC0, 0x3F] },
  { address = 40, values = [0x00, 0x00, 0x20, 0x40] },
  { address = 242, values = [0x93, 0x04] },
  { address = 344, values = [0x39, 0x30] },
  { address = 366, values = [0xFF, 0xFF] },
]
[channel.probe]
model = "E2E-PROBE"
bytes = [
  { address = 2, values = [0xA0, 0x86, 0x01, 0x00] },
  { address = 10, values = [0x00, 0x00] },
]
[[channel]]
present = false
[[channel]]
[channel.meter]
layout = 1170
bytes = [{ address = 256, values = [0x39, 0x30] }]
)";

// Follows single EEPROM values from kHandMade to their report lines. Multi-byte values are stored
// low byte first: 0xA0, 0x86, 0x01, 0x00 is 0x000186A0, the probe serial 100000 in the third line.
// Line indexes count from 0.
TEST(CaldumpRuns, ReportLinesFromAHandMadeImage) {
  QuietRun run;
  std::string meter = run.dir.write("meter.toml", kHandMade);
  run.go({"--sim=" + meter});
  // ASSERT rather than EXPECT: after a failed run there would be no report lines to index. The
  // size checks further down guard the indexing in the same way.
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  // The sum is 628. Channel 1 with its probe takes 436 reads and channel 3, without a probe, takes
  // 186. Channel 2 is absent and adds none.
  EXPECT_EQ(run.sent.size(), 2u + 3u + 436u + 186u + 1u);

  std::vector<std::string> one = crlf_lines(read_file(run.dir.path("one.dat")));
  ASSERT_EQ(one.size(), 226u);
  EXPECT_EQ(one[0], "GAUSSMETER CHANNEL-1");
  EXPECT_EQ(one[1].substr(0, 5), "DATE ");
  EXPECT_EQ(one[2], "PROBE MODEL: E2E-PROBE  PROBE SERIAL: 100000");
  // The zero word at probe address 10 comes out as 0.000000. The next line was not set in the
  // image and shows 1.000000, so a stored zero is not mistaken for an unset factor.
  EXPECT_EQ(one[6], " 30000.0 0.000000");
  EXPECT_EQ(one[7], " 27000.0 1.000000");
  // The bytes 0x00, 0x00, 0xC0, 0x3F at address 56 are the 32-bit float 0x3FC00000, which is 1.5.
  EXPECT_EQ(one[111], "      3.0 1.500000");
  // One float, 0x40200000 or 2.5 at address 40, is printed for three ranges. The three lines must
  // change together.
  EXPECT_EQ(one[115], "  30000.0 2.500000");
  EXPECT_EQ(one[116], " 300000.0 2.500000");
  EXPECT_EQ(one[117], "3000000.0 2.500000");
  // 0xFFFF is read as unsigned: 65535 / 10000 = 6.5535. A signed reading would give -0.0001.
  EXPECT_EQ(one[121], "      -3.0 6.553500");
  // 0x39, 0x30 is 0x3039, or 12345, and 12345 / 10000 gives 1.2345.
  EXPECT_EQ(one[187], "  3000.0 1.234500");   // 30kG linearity, pair 0
  EXPECT_EQ(one[201], "  30000.0 1.234500");  // the same word for 300kG
  EXPECT_EQ(one[215], " 300000.0 1.234500");  // and for 3MG

  std::vector<std::string> two = crlf_lines(read_file(run.dir.path("two.dat")));
  ASSERT_EQ(two.size(), 226u);
  // An absent channel still gets a complete report, with the no-probe heading and factors of
  // 1.000000.
  EXPECT_EQ(two[2], "PROBE MODEL: no probe connected  PROBE SERIAL:  ");
  EXPECT_EQ(two[111], "      3.0 1.000000");

  std::vector<std::string> three = crlf_lines(read_file(run.dir.path("three.dat")));
  ASSERT_EQ(three.size(), 226u);
  EXPECT_EQ(three[2], "PROBE MODEL: no probe connected  PROBE SERIAL:  ");
  // The image does hold 12345 at address 256 of this channel, so 1.000000 here shows that layout
  // 1170 kept the word out of the report.
  EXPECT_EQ(three[131], "     0.3 1.000000");  // the older layout: not read
  // The reports of one run carry the same date line, even for channels read at different moments.
  EXPECT_EQ(one[1], three[1]);
}

// A reading damaged so that the reply right after it is damaged the same
// way (the meter's "repeat" fault on a fifth of the readings of channel 1's
// meter byte 59): a second reading taken at once would agree with it.
// --verify reads again only after three other exchanges, and writes the
// same reports as a clean run.
TEST(CaldumpRuns, VerifyIsNotFooledByDamageThatRepeats) {
  GmsimServer clean_sim;
  QuietRun clean;
  clean.go({"--device=" + clean_sim.where()});
  ASSERT_EQ(clean.result.status, 0);
  GmsimServer sim({"--seed=5", "--fault=repeat,command=$*ER11059,rate=0.2"});
  QuietRun run;
  run.go({"--device=" + sim.where(), "--verify"});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.err, "");
  for (const std::string& f : kFiles) {
    std::vector<std::string> lines = crlf_lines(read_file(run.dir.path(f)));
    std::vector<std::string> clean_lines = crlf_lines(read_file(clean.dir.path(f)));
    ASSERT_EQ(lines.size(), 226u) << f;
    // All but the DATE line, which a minute may part.
    lines.erase(lines.begin() + 1);
    clean_lines.erase(clean_lines.begin() + 1);
    EXPECT_EQ(lines, clean_lines) << f;
  }
  // It did meet the damage: byte 59 was read more than the three times of
  // a clean line.
  EXPECT_GT(run.count("$*ER11059000"), 3);
}

// Damage with the same result at every strike, on 1 % of the replies and
// five times as often on a fifth of them (gmsim's "same" fault; with seed
// 1 a vote of a few readings took a wrong value and ended 0): --verify
// writes the same reports as a clean run. At 5 % the line is beyond what
// it trusts: status 2, the line that says why, no report.
TEST(CaldumpRuns, VerifyHoldsAgainstDamageWithTheSameResult) {
  GmsimServer clean_sim;
  QuietRun clean;
  clean.go({"--device=" + clean_sim.where()});
  ASSERT_EQ(clean.result.status, 0);
  GmsimServer sim({"--seed=1", "--fault=same,rate=0.01"});
  QuietRun run;
  run.go({"--device=" + sim.where(), "--verify"});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.err, "");
  for (const std::string& f : kFiles) {
    std::vector<std::string> lines = crlf_lines(read_file(run.dir.path(f)));
    std::vector<std::string> clean_lines = crlf_lines(read_file(clean.dir.path(f)));
    ASSERT_EQ(lines.size(), 226u) << f;
    // All but the DATE line, which a minute may part.
    lines.erase(lines.begin() + 1);
    clean_lines.erase(clean_lines.begin() + 1);
    EXPECT_EQ(lines, clean_lines) << f;
  }

  GmsimServer noisy({"--seed=1", "--fault=same,rate=0.05"});
  QuietRun given_up;
  given_up.go({"--device=" + noisy.where(), "--verify"});
  EXPECT_EQ(given_up.result.status, 2);
  EXPECT_EQ(given_up.result.err,
            "caldump: the line is too noisy: 1 of 6 bytes disagreed; check the cable\n");
  EXPECT_EQ(given_up.files(), 0);
  EXPECT_EQ(given_up.count("TESX"), 1);
}

// Every reply to one address is damaged anew (a "repeat" fault that
// repeats on no later reply), so no two readings of channel 1's meter byte
// 59 can be relied on to agree: --verify gives up with status 2 and the
// line that says why, one byte of those read disagreeing, no report is
// made, and the meter is taken out of test mode.
TEST(CaldumpRuns, VerifyGivesUpOnALineTooNoisyToTrust) {
  GmsimServer sim({"--seed=1", "--fault=repeat,command=$*ER11059,rate=1,repeats=0"});
  QuietRun run;
  run.go({"--device=" + sim.where(), "--verify"});
  EXPECT_EQ(run.result.status, 2);
  EXPECT_EQ(run.result.out, "");
  const std::string head = "caldump: the line is too noisy: 1 of ";
  const std::string tail = " bytes disagreed; check the cable\n";
  EXPECT_EQ(run.result.err.rfind(head, 0), 0u) << run.result.err;
  ASSERT_GT(run.result.err.size(), head.size() + tail.size());
  EXPECT_EQ(run.result.err.substr(run.result.err.size() - tail.size()), tail) << run.result.err;
  EXPECT_EQ(run.files(), 0);
  EXPECT_EQ(run.count("TESX"), 1);
  EXPECT_GT(run.count("$*ER11059000"), 2);
}

TEST(CaldumpRuns, FailureTable) {
  const struct {
    const char* name;
    std::vector<std::string> gmsim;
    std::vector<std::string> caldump;  // extra words instead of the file names
    int status;
    long notest;
    int files;
    std::string err;  // "no answer" stands for the no-answer line
  } cases[] = {
      // Every ending after TEST takes the meter out of test mode.
      {"switched off", {"--switched-off"}, {}, 1, 1, 0, "no answer"},
      {"STATUS unanswered", {"--silent-from=3"}, {}, 2, 10, 0, ""},
      {"probe model refused", {"--refuse=1:probe:150"}, {}, 2, 1, 0, ""},
      {"meter EEPROM refused", {"--refuse=2:meter:100"}, {}, 2, 1, 0, ""},
      {"first report unwritable",
       {},
       {"missing/one.dat"},
       3,
       1,
       0,
       "caldump: cannot create report missing/one.dat (channel 1): No such file or directory; no "
       "report of this run was written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GmsimServer sim(c.gmsim);
    QuietRun run;
    std::vector<std::string> words = {"--trace=" + run.dir.path("trace.json"),
                                      "--device=" + sim.where()};
    for (const char* w : {"COM1", "9600", "N", "1"}) words.push_back(w);
    words.push_back(c.caldump.empty() ? "one.dat" : c.caldump[0]);
    for (const char* w : {"two.dat", "three.dat", "N"}) words.push_back(w);
    run.result = run_caldump(words, run.dir.path());
    run.sent = traced_commands(run.dir.path("trace.json"));
    EXPECT_EQ(run.result.status, c.status);
    EXPECT_EQ(run.count("TESX"), c.notest);
    EXPECT_EQ(run.files(), c.files);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, c.err != "no answer"
                                  ? c.err
                                  : "caldump: no answer from " + sim.where() +
                                        " (COM1) at 9600 8N1; check the cable, the "
                                        "port and the meter's COMMUNICATIONS FORMAT\n");
  }
}

TEST(CaldumpRuns, DeviceThatCannotBeOpened) {
  TempDir dir("caldump-e2e");
  // The message names both the path that was tried and the port word, here COM2, although --device
  // chose the path.
  ChildResult quiet = run_caldump(
      {"--device=" + dir.path("no-such-tty"), "COM2", "9600", "N", "1", "a", "b", "c", "N"},
      dir.path());
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(
      quiet.err,
      "caldump: cannot open " + dir.path("no-such-tty") +
          " (COM2): No such file or directory; plug the device in or give another --device\n");
  EXPECT_FALSE(file_exists(dir.path("a")));

  // Display mode without a terminal: the texts, then the same line.
  ChildResult shown = run_caldump({}, dir.path(), {{"GM_COM1", dir.path("no-such-tty")}});
  EXPECT_EQ(shown.status, 1);
  // The searched text spans a line break, so it also fixes where the error text is wrapped.
  EXPECT_NE(shown.out.find("could not be\n established."), std::string::npos);
  // No escape character may reach standard output when it is not a terminal.
  EXPECT_EQ(shown.out.find('\x1B'), std::string::npos);
  // GM_COM1 chose the device this time: the advice names it.
  EXPECT_EQ(shown.err,
            "caldump: cannot open " + dir.path("no-such-tty") +
                " (COM1): No such file or directory; plug the device in or set GM_COM1\n");
}

TEST(CaldumpRuns, Options) {
  TempDir dir("caldump-e2e");
  std::string bad = dir.write("bad.toml", "model = \"SERIES-9999\"\n");
  const struct {
    std::vector<std::string> words;
    int status;
    const char* out_starts;
    std::string err;  // the whole of standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: caldump [options] [com [baud", ""},
      {{"--version"}, 0, "caldump ", ""},
      {{"--bogus"},
       64,
       "",
       "caldump: unknown option --bogus\nTry 'caldump --help' for more information.\n"},
      {{"--help=x"},
       64,
       "",
       "caldump: option --help takes no value\nTry 'caldump --help' for more information.\n"},
      {{"--sim", "--device=/dev/null"},
       64,
       "",
       "caldump: --device and --sim name the meter twice; give one of them\n"
       "Try 'caldump --help' for more information.\n"},
      {{"--trace=" + dir.path("none/t.json"), "--sim"},
       73,
       "",
       "caldump: cannot create trace file " + dir.path("none/t.json") +
           ": No such file or directory; give --trace a file in a writable directory\n"},
      {{"--sim=" + dir.path("missing.toml")},
       66,
       "",
       "caldump: cannot load meter description " + dir.path("missing.toml") +
           ": No such file or directory\n"},
      {{"--sim=" + bad},
       65,
       "",
       "caldump: cannot load meter description " + bad +
           ":1: unknown model \"SERIES-9999\" (SERIES-7400 or MODEL-7100)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    ChildResult r = run_caldump(c.words, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, std::string(c.out_starts).size()), c.out_starts);
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(file_exists(dir.path("CHANNEL1.DAT")));
  }
  // A single-dash word stays positional: a file name.
  ChildResult dashed =
      run_caldump({"--sim", "COM1", "9600", "N", "1", "-x.dat", "-y", "-z", "n"}, dir.path());
  EXPECT_EQ(dashed.status, 0);
  EXPECT_TRUE(file_exists(dir.path("-x.dat")));
}

}  // namespace
}  // namespace gm::e2e
