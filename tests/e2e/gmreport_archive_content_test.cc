// The archive keeps each byte string once, judged by the bytes alone: the
// same report under another name is stored once; a report that reads the
// same but is written otherwise (LF line ends), or one with the same
// channel, probe and date and another factor, is a report of its own.
#include <gtest/gtest.h>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmreport::test::ReportText;

TEST(GmreportArchive, SameBytesAreStoredOnceWhateverTheName) {
  TempDir dir("gmreport-archive");
  const std::string report = ReportText().factor(0, 0, "0.998100").text();
  dir.write("a.dat", report);
  dir.write("copy.dat", report);
  dir.write("lf.dat", ReportText().factor(0, 0, "0.998100").text("\n"));
  dir.write("edited.dat", ReportText().factor(0, 0, "0.998200").text());

  ChildResult add =
      run_gmreport({"archive", "add", "a.dat", "lf.dat", "edited.dat", "copy.dat"}, dir.path());
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out,
            "added a.dat as id 1\n"
            "added lf.dat as id 2\n"
            "added edited.dat as id 3\n"
            "copy.dat is already stored as id 1 (same bytes); nothing added\n");
  for (const auto& [id, file] : {std::pair{"1", "a.dat"}, {"2", "lf.dat"}, {"3", "edited.dat"}}) {
    SCOPED_TRACE(file);
    ChildResult exported = run_gmreport({"archive", "export", id}, dir.path());
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, read_file(dir.path(file)));
  }
}

}  // namespace
}  // namespace gm::e2e
