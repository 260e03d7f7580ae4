// caldump's report files as a person meets them: names that lead to the
// same file are refused before anything is made or sent, a report reaches
// its name whole or not at all, and a report that cannot be written is
// named on standard error with what of this run is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/e2e/caldump_e2e.h"
#include "tests/support/built_program.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

// Two of the run's files that would be one: refused with status 64 and one
// line naming both, before the trace is created or anything is sent; what
// the files held before stays. Set up in the run's directory, where
// "old.dat" holds an earlier report and "elsewhere/" is a directory.
TEST(CaldumpFiles, NamesOfOneFileAreRefused) {
  const struct {
    const char* name;
    std::vector<std::string> words;  // after --sim --trace=...
    std::function<void(const TempDir&)> set_up;
    std::string line;
  } cases[] = {
      {"trace is a report",
       {"--trace=a.dat", "COM1", "9600", "N", "1", "a.dat", "b.dat", "c.dat", "N"},
       {},
       "caldump: the trace (a.dat) and the report of channel 1 (a.dat) are the same file; give "
       "the trace another name\n"},
      {"the same name spelled two ways",
       {"--trace=t.json", "COM1", "9600", "N", "1", "a.dat", "b.dat", "./a.dat", "N"},
       {},
       "caldump: the report of channel 1 (a.dat) and the report of channel 3 (./a.dat) are the "
       "same file; give each report a name of its own\n"},
      {"through a directory and back",
       {"--trace=t.json", "COM1", "9600", "N", "1", "a.dat", "elsewhere/../b.dat", "b.dat", "N"},
       {},
       "caldump: the report of channel 2 (elsewhere/../b.dat) and the report of channel 3 (b.dat) "
       "are the same file; give each report a name of its own\n"},
      {"an existing report and a hard link to it",
       {"--trace=t.json", "COM1", "9600", "N", "1", "old.dat", "b.dat", "hard.dat", "N"},
       [](const TempDir& d) {
         std::filesystem::create_hard_link(d.path("old.dat"), d.path("hard.dat"));
       },
       "caldump: the report of channel 1 (old.dat) and the report of channel 3 (hard.dat) are "
       "the same file; give each report a name of its own\n"},
      {"a link to a report not yet made",
       {"--trace=t.json", "COM1", "9600", "N", "1", "new.dat", "link.dat", "c.dat", "N"},
       [](const TempDir& d) { std::filesystem::create_symlink("new.dat", d.path("link.dat")); },
       "caldump: the report of channel 1 (new.dat) and the report of channel 2 (link.dat) are the "
       "same file; give each report a name of its own\n"},
      {"a trace through a link to an earlier report",
       {"--trace=link.dat", "COM1", "9600", "N", "1", "a.dat", "b.dat", "old.dat", "N"},
       [](const TempDir& d) { std::filesystem::create_symlink("old.dat", d.path("link.dat")); },
       "caldump: the trace (link.dat) and the report of channel 3 (old.dat) are the same file; "
       "give the trace another name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("caldump-files");
    write_file(dir.path("old.dat"), "an earlier report");
    std::filesystem::create_directory(dir.path("elsewhere"));
    if (c.set_up) c.set_up(dir);
    std::vector<std::string> before = names_in(dir.path());
    std::vector<std::string> words = {"--sim"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    ChildResult r = run_caldump(words, dir.path());
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(read_file(dir.path("old.dat")), "an earlier report");
  }
}

// Device files may take more than one report, and the trace too.
TEST(CaldumpFiles, DevicesMayBeNamedTwice) {
  TempDir dir("caldump-files");
  ChildResult r = run_caldump({"--sim", "--trace=/dev/null", "COM1", "9600", "N", "1", "/dev/null",
                               "/dev/null", "c.dat", "N"},
                              dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(crlf_lines(read_file(dir.path("c.dat"))).size(), 226u);
}

// The disk fills up while the third report is written (a file size limit
// stands for it): the first two are complete, the third name keeps the
// earlier run's report, whether it is a plain name or a link into another
// directory, no new file is left behind anywhere, status 3 and one line
// that says which reports of this run are complete.
TEST(CaldumpFiles, FullDiskLeavesTheNameAsItWas) {
  GmsimServer sim;
  TempDir whole("caldump-files");
  ChildResult unlimited = run_caldump(
      {"--device=" + sim.where(), "COM1", "9600", "N", "1", "one.dat", "two.dat", "three.dat", "N"},
      whole.path());
  ASSERT_EQ(unlimited.status, 0);
  std::size_t one = read_file(whole.path("one.dat")).size();
  std::size_t two = read_file(whole.path("two.dat")).size();
  // The sample's third report is the longest (its probe serial text).
  ASSERT_GT(read_file(whole.path("three.dat")).size(), std::max(one, two));

  for (bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "a plain name");
    TempDir dir("caldump-files");
    std::string earlier = dir.path("three.dat");
    if (through_link) {
      std::filesystem::create_directory(dir.path("elsewhere"));
      earlier = dir.path("elsewhere/target.dat");
      std::filesystem::create_symlink("elsewhere/target.dat", dir.path("three.dat"));
    }
    write_file(earlier, "an earlier report");
    ChildSetup setup = program_setup(dir.path());
    setup.file_size_limit = static_cast<long>(std::max(one, two));
    ChildResult full = run_child({caldump_bin(), "--device=" + sim.where(), "COM1", "9600", "N",
                                  "1", "one.dat", "two.dat", "three.dat", "N"},
                                 setup);
    EXPECT_EQ(full.status, 3);
    EXPECT_EQ(full.err,
              "caldump: cannot write report three.dat (channel 3): File too large; of this run "
              "only one.dat and two.dat (channels 1 and 2) are complete\n");
    EXPECT_EQ(crlf_lines(read_file(dir.path("one.dat"))).size(), 226u);
    EXPECT_EQ(crlf_lines(read_file(dir.path("two.dat"))).size(), 226u);
    EXPECT_EQ(read_file(earlier), "an earlier report");
    if (through_link) {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.path("three.dat")));
      EXPECT_EQ(names_in(dir.path("elsewhere")), std::vector<std::string>{"target.dat"});
    }
    std::vector<std::string> names = {"one.dat", "three.dat", "two.dat"};
    if (through_link) names.insert(names.begin(), "elsewhere");
    EXPECT_EQ(names_in(dir.path()), names);
  }
}

// A report that cannot be created (its directory is a file): the line
// names it and the OS error, and says which reports of this run stand
// complete; the third, from an earlier run, is not taken for one of them.
TEST(CaldumpFiles, UncreatableReportIsNamed) {
  TempDir dir("caldump-files");
  write_file(dir.path("plain"), "a file, not a directory");
  write_file(dir.path("three.dat"), "an earlier report");
  ChildResult r =
      run_caldump({"--sim", "COM1", "9600", "N", "1", "one.dat", "plain/two.dat", "three.dat", "N"},
                  dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "caldump: cannot create report plain/two.dat (channel 2): Not a directory; of this "
            "run only one.dat (channel 1) is complete\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"one.dat", "plain", "three.dat"}));
  EXPECT_EQ(read_file(dir.path("three.dat")), "an earlier report");
}

}  // namespace
}  // namespace gm::e2e
