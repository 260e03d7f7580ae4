// The built gmreport as a person or a script meets it: help, version,
// usage errors, the exit statuses, the lines on standard error, and
// output files that appear whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/built_program.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmreport::test::ReportText;

// The line that follows the message on standard error for a usage error.
const char kTry[] = "Try 'gmreport --help' for more information.\n";

TEST(GmreportCli, HelpVersionAndUsageErrors) {
  TempDir dir("gmreport-cli");
  ChildResult help = run_gmreport({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: gmreport COMMAND [OPTION]... [FILE]...\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run_gmreport({"-h"}, dir.path()).out, help.out);
  // A command's own help: its usage and its options alone.
  ChildResult plot_help = run_gmreport({"plot", "--help"}, dir.path());
  EXPECT_EQ(plot_help.status, 0);
  EXPECT_EQ(plot_help.out.rfind("Usage: gmreport plot FILE... --output=OUT.svg|OUT.png\n", 0), 0u)
      << plot_help.out;
  EXPECT_EQ(plot_help.out.find("--tolerance"), std::string::npos) << plot_help.out;

  ChildResult version = run_gmreport({"-V"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("gmreport (gmtools) ") + GM_VERSION +
                             "\nCopyright (C) 2026 The gmtools developers\nLicense MIT\n");

  const struct {
    std::vector<std::string> words;
    int status;
    std::string err;
  } cases[] = {
      {{}, 64, "gmreport: no command given\n"},
      {{"show", "--bogus", "a.dat"}, 64, "gmreport: unknown option --bogus\n"},
      {{"plot", "a.dat", "--output=a.pdf"},
       64,
       "gmreport: plot draws an .svg or a .png file, not a.pdf\n"},
      {{"history", "--probe=7", "--output=a.pdf"},
       64,
       "gmreport: history draws an .svg or a .png file, not a.pdf\n"},
      // A bad command line is a usage error for diff too; its 2 is for
      // trouble with the files.
      {{"diff", "a.dat"}, 64, "gmreport: diff takes two report files, OLD and NEW\n"},
      {{"diff", "--bogus", "a.dat", "b.dat"}, 64, "gmreport: unknown option --bogus\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ChildResult result = run_gmreport(c.words, dir.path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    // A usage error is told with the pointer to --help; the check of an
    // image's name is not.
    bool usage = c.err.find(" draws ") == std::string::npos;
    EXPECT_EQ(result.err, c.err + (usage ? kTry : ""));
  }
}

TEST(GmreportCli, FilesThatAreNotReports) {
  TempDir dir("gmreport-cli");
  dir.write("good.dat", ReportText().text());
  std::vector<std::string> lines = ReportText().lines();
  lines[46] = "PROBE FREQUENCY FACTORZ";
  dir.write("bad.dat", gmreport::test::join_lines(lines));

  ChildResult bad = run_gmreport({"show", "good.dat", "bad.dat", "none.dat"}, dir.path());
  // With both kinds of failure the status is bad.dat's 65, not the 66 that a missing file alone
  // gives below.
  EXPECT_EQ(bad.status, 65);
  EXPECT_EQ(bad.out, "");  // nothing shown unless every file reads
  EXPECT_EQ(bad.err,
            "gmreport: bad.dat:47: not a channel report: expected the title \"PROBE FREQUENCY "
            "FACTORS\", found \"PROBE FREQUENCY FACTORZ\"\n"
            "gmreport: cannot open none.dat: No such file or directory\n");

  ChildResult missing = run_gmreport({"show", "none.dat"}, dir.path());
  EXPECT_EQ(missing.status, 66);

  // Lines ending in LF alone: read, with one warning.
  dir.write("lf.dat", ReportText().text("\n"));
  ChildResult lf = run_gmreport({"show", "lf.dat"}, dir.path());
  EXPECT_EQ(lf.status, 0);
  EXPECT_EQ(lf.err,
            "gmreport: warning: lf.dat: lines end in LF, not CR LF (the report passed through "
            "another tool); read anyway\n");
  // The output opens with the file name, and "good.dat" is 8 characters: with "lf.dat" in their
  // place the text must be the same, so the line endings change nothing shown. Renaming good.dat
  // means changing the 8.
  EXPECT_EQ(lf.out, run_gmreport({"show", "good.dat"}, dir.path()).out.replace(0, 8, "lf.dat"));
}

TEST(GmreportCli, DiffExitStatusesAndTheToleranceEdge) {
  TempDir dir("gmreport-cli");
  dir.write("old.dat", ReportText().factor(0, 0, "0.998100").text());
  // The date differs too, yet the run with a tolerance of 100 must end with 0, so a new date alone
  // is no difference.
  dir.write("new.dat", ReportText()
                           .date("DATE 05-20-1991   TIME 10:00")
                           .factor(0, 0, "0.998200")  // +100 ppm
                           .text());
  // The change is 0.998200 - 0.998100 = 0.000100, or 100 ppm in absolute terms: a tolerance of 100
  // takes it in and 99.5 does not. Relative to the old factor it would be about 100.2 ppm, and the
  // third case would fail.
  const struct {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{"diff", "old.dat", "old.dat"}, 0},
      {{"diff", "old.dat", "new.dat"}, 1},
      {{"diff", "--tolerance=100", "old.dat", "new.dat"}, 0},
      {{"diff", "--tolerance=99.5", "old.dat", "new.dat"}, 1},
      {{"diff", "old.dat", "none.dat"}, 2},
  };
  for (const auto& c : cases) {
    // Reads words[1] and words[2] unchecked, so each case needs at least three words.
    SCOPED_TRACE(c.words[1] + " " + c.words[2]);
    ChildResult result = run_gmreport(c.words, dir.path());
    EXPECT_EQ(result.status, c.status) << result.err;
    // Differences are printed only with status 1; equal reports and trouble both leave standard
    // output empty.
    EXPECT_EQ(result.out.empty(), c.status != 1);
  }
  ChildResult moved = run_gmreport({"diff", "old.dat", "new.dat"}, dir.path());
  EXPECT_NE(moved.out.find("     30000.0      0.998100      0.998200        +100\n"),
            std::string::npos)
      << moved.out;
}

// Another probe or another channel is a difference even where every
// factor is the same: diff says so and ends with status 1 ("the reports
// differ", as --help has it).
TEST(GmreportCli, DiffCountsAnotherProbeOrChannelAsADifference) {
  TempDir dir("gmreport-cli");
  dir.write("old.dat", ReportText().text());
  dir.write("probe.dat", ReportText().probe("HPT-4812A", "1042399").text());
  dir.write("channel.dat", ReportText().channel('2').text());
  const struct {
    const char* other;
    const char* callout;
  } cases[] = {
      {"probe.dat", "probe changed: HPT-4812A serial 1042387 -> HPT-4812A serial 1042399\n"},
      {"channel.dat", "channel changed: 1 -> 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    ChildResult result = run_gmreport({"diff", "old.dat", c.other}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find(c.callout), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

// 29 February 2000 was a day (a century that divides by 400 is a leap year).
TEST(GmreportCli, ReportOfALeapDayInACenturyIsRead) {
  TempDir dir("gmreport-cli");
  dir.write("leap.dat", ReportText().date("DATE 02-29-2000   TIME 12:00").text());
  ChildResult result = run_gmreport({"show", "leap.dat"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST(GmreportCli, OutputFilesAppearWholeOrNotAtAll) {
  TempDir dir("gmreport-cli");
  dir.write("a.dat", ReportText().text());
  dir.write("bad.dat", "GAUSSMETER CHANNEL-1\r\n");

  ChildResult to_stdout = run_gmreport({"export", "--format=csv", "a.dat"}, dir.path());
  ASSERT_EQ(to_stdout.status, 0);
  ChildResult to_file =
      run_gmreport({"export", "--format=csv", "-o", "a.csv", "a.dat"}, dir.path());
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(dir.path("a.csv")), to_stdout.out);

  // A bad report leaves the earlier export as it was, and no stray file.
  ChildResult failed =
      run_gmreport({"export", "--format=csv", "-o", "a.csv", "bad.dat"}, dir.path());
  EXPECT_EQ(failed.status, 65);
  EXPECT_EQ(read_file(dir.path("a.csv")), to_stdout.out);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3);  // a.dat, bad.dat, a.csv

  // A write that fails half-way (the disk full: here the largest file the
  // process may write) leaves the earlier export as it was, and no stray file.
  ChildSetup small_disk;
  small_disk.directory = dir.path();
  small_disk.environment = {{"XDG_DATA_HOME", dir.path("xdg")}};
  small_disk.file_size_limit = 512;
  ChildResult cut = run_child(
      {built_program("gmreport"), "export", "--format=json", "-o", "a.csv", "a.dat", "a.dat"},
      small_disk);
  EXPECT_EQ(cut.status, 73);
  EXPECT_EQ(cut.err, "gmreport: cannot create a.csv: File too large\n");
  EXPECT_EQ(read_file(dir.path("a.csv")), to_stdout.out);
  entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3);

  ChildResult nowhere =
      run_gmreport({"export", "--format=json", "--output=no/such/dir/a.json", "a.dat"}, dir.path());
  EXPECT_EQ(nowhere.status, 73);
  EXPECT_EQ(nowhere.err, "gmreport: cannot create no/such/dir/a.json: No such file or directory\n");
}

TEST(GmreportCli, MissingGnuplotNamesThePackage) {
  TempDir dir("gmreport-cli");
  dir.write("a.dat", ReportText().text());
  for (const char* command : {"plot", "html"}) {
    SCOPED_TRACE(command);
    // With PATH holding only the test's directory, where nothing but a.dat was written, a gnuplot
    // installed on the machine is not found through it.
    ChildResult result =
        run_gmreport({command, "a.dat", "--output=out.svg"}, dir.path(), {{"PATH", dir.path()}});
    EXPECT_EQ(result.status, 69);
    EXPECT_EQ(result.err,
              "gmreport: gnuplot not found; install the Debian package gnuplot-nox (apt-get "
              "install gnuplot-nox)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.svg")));
  }
}

}  // namespace
}  // namespace gm::e2e
