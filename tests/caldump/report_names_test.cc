// Report names that would be one file where the host's file names ignore
// letter case: a second report named so would be written over the first.
#include "caldump/report_names.h"

#include <gtest/gtest.h>

#include "caldump/command_line.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {
namespace {

CaldumpSettings reports_named(const TempDir& dir, const char* one, const char* two,
                              const char* three) {
  CaldumpSettings s;
  s.filename_1 = dir.path(one);
  s.filename_2 = dir.path(two);
  s.filename_3 = dir.path(three);
  return s;
}

// None of the names exists yet, so only the names can tell.
TEST(ReportNames, NamesDifferingInCaseAreOneFileWhereTheHostIgnoresCase) {
  TempDir dir("caldump-names");
  CaldumpSettings s = reports_named(dir, "one.dat", "two.dat", "ONE.DAT");
  std::optional<std::string> clash = report_name_clash(s, std::nullopt, true);
  ASSERT_TRUE(clash.has_value());
  EXPECT_EQ(*clash, "the report of channel 1 (" + s.filename_1 + ") and the report of channel 3 (" +
                        s.filename_3 + ") are the same file; give each report a name of its own");
  std::optional<std::string> trace_clash =
      report_name_clash(reports_named(dir, "a.dat", "b.dat", "c.dat"), dir.path("B.Dat"), true);
  EXPECT_TRUE(trace_clash.has_value());
  // Where case counts, they are files of their own.
  EXPECT_EQ(report_name_clash(s, std::nullopt, false), std::nullopt);
  EXPECT_EQ(report_name_clash(reports_named(dir, "a.dat", "b.dat", "c.dat"), std::nullopt, true),
            std::nullopt);
}

}  // namespace
}  // namespace gm::caldump
