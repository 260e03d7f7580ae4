// show and html take reports stored in the archive (--id=ID) as they take
// files: a stored report reads as the file archive export gives back,
// under its stored name, so show --id and html --id give what they give
// for that file, byte for byte; the archive is --db's or GM_ARCHIVE's.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

// Runs gmreport as a child process to check that reports named by archive id give the same output
// as the files they were added from. Before each test, the fixture fills a temporary directory
// with report files and adds two to lab.sqlite. The tests then compare a run using ids with a run
// using files, or check the exact failure for an id or archive that is missing.
class StoredReports : public ::testing::Test {
 protected:
  void SetUp() override {
    write_archive_reports(dir_);
    // The order matters: the tests count on 1990.dat getting id 1 and 1991.dat id 2. GoogleTest
    // builds a new fixture, so a new archive, for each test.
    ChildResult add = run({"archive", "add", "--db=lab.sqlite", "1990.dat", "1991.dat"});
    ASSERT_EQ(add.status, 0) << add.err;
  }
  ChildResult run(const std::vector<std::string>& arguments, const Environment& environment = {}) {
    return run_gmreport(arguments, dir_.path(), environment);
  }

  TempDir dir_{"gmreport-stored"};
};

TEST_F(StoredReports, ShowTakesIdsBesideFiles) {
  const struct {
    std::vector<std::string> stored, files;
    Environment environment;
  } cases[] = {
      {{"show", "--db=lab.sqlite", "--id=2"}, {"show", "1991.dat"}, {}},
      {{"show", "1990.dat", "--id", "2", "--db", "lab.sqlite"},
       {"show", "1990.dat", "1991.dat"},
       {}},
      {{"show", "--id=2", "--id=1"},
       {"show", "1991.dat", "1990.dat"},
       {{"GM_ARCHIVE", "lab.sqlite"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.back());
    ChildResult from_files = run(c.files);
    // Checked first, so that two runs failing alike cannot pass as equal output.
    ASSERT_EQ(from_files.status, 0) << from_files.err;
    ChildResult stored = run(c.stored, c.environment);
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.err, "");
    EXPECT_EQ(stored.out, from_files.out);
  }
}

TEST_F(StoredReports, HtmlOfAStoredReportIsThatOfItsFile) {
  ChildResult from_file = run({"html", "1990.dat", "1991.dat", "--output=files.html"});
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  ChildResult stored =
      run({"html", "1990.dat", "--id=2", "-o", "stored.html"}, {{"GM_ARCHIVE", "lab.sqlite"}});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(read_file(dir_.path("stored.html")), read_file(dir_.path("files.html")));
}

TEST_F(StoredReports, AnIdThatIsNotThereIsNamedAndNothingIsWritten) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* err;
  } cases[] = {
      {{"show", "1990.dat", "--id=9", "--db=lab.sqlite"},
       66,
       "gmreport: no report with id 9 in lab.sqlite; archive list shows the ids\n"},
      {{"html", "--id=1", "--db=gone.sqlite", "-o", "page.html"},
       66,
       "gmreport: cannot open archive gone.sqlite: No such file or directory; add reports to it "
       "with gmreport archive add\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ChildResult result = run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    // 1990.dat is readable and comes before the missing id 9, yet none of it may be printed.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path("page.html")));
}

}  // namespace
}  // namespace gm::e2e
