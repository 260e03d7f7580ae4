// Changes between two calibrations: the ppm of a change worked out from
// the six decimals as written, the tolerance edge, non-finite factors,
// and the text of a diff.
#include "gmreport/report_diff.h"

#include <gtest/gtest.h>

#include <ctime>

#include "gmreport/factor_change.h"
#include "gmreport/report_reader.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/scoped_environment.h"

namespace gm::gmreport {
namespace {

// Table 0, pair 0 serves as the carrier. A text the reader refuses fails the test and gives an
// empty Factor.
Factor factor(const std::string& text) {
  // Read through a whole report, as every factor is.
  ReadResult result = parse_report(test::ReportText().factor(0, 0, text).text(), "f.dat");
  EXPECT_TRUE(result.report) << result.error.message();
  return result.report ? result.report->tables[0][0].factor : Factor{};
}

// A change is the plain difference in millionths, not relative to the old value: 12.000000 to
// 11.999999 is -1. The comparison is exact, so the result has to come from whole millionths, such
// as 300100 - 300000 = 100; subtracting the doubles could leave a rounding error.
TEST(FactorChange, PpmFromTheDigits) {
  const struct {
    const char* before;
    const char* after;
    double ppm;
  } cases[] = {
      {"1.000000", "1.000100", 100},      {"0.999999", "1.000001", 2},
      {"6.553500", "0.000000", -6553500}, {"-0.000001", "0.000001", 2},
      {"0.300000", "0.300100", 100},      {"12.000000", "11.999999", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    std::optional<double> ppm = change_ppm(factor(c.before), factor(c.after));
    ASSERT_TRUE(ppm);
    EXPECT_EQ(*ppm, c.ppm);
  }
  // A factor that is not finite has no ppm, which ppm_text prints as "n/a".
  EXPECT_FALSE(change_ppm(factor("nan"), factor("1.000000")));
  EXPECT_EQ(ppm_text(100), "+100");
  EXPECT_EQ(ppm_text(-1), "-1");
  EXPECT_EQ(ppm_text(0), "0");
  EXPECT_EQ(ppm_text(std::nullopt), "n/a");
}

// Moved means strictly more than the tolerance, in either direction: 100 ppm at a tolerance of 100
// stays, 101 moves. Factors that are not finite go by kind: nan equals nan whatever its sign, inf
// differs from -inf, and nan to a number is a move under any tolerance, even 1e9.
TEST(FactorChange, ExactlyAtTheToleranceIsNoMove) {
  const struct {
    const char* before;
    const char* after;
    double tolerance;
    bool moved;
  } cases[] = {
      {"1.000000", "1.000000", 0, false},
      {"1.000000", "1.000001", 0, true},
      {"1.000000", "1.000100", 100, false},
      {"1.000000", "0.999900", 100, false},
      {"1.000000", "1.000101", 100, true},
      // In binary floating point 0.9995 - 0.9994 is a hair over 100e-6.
      {"0.999400", "0.999500", 100, false},
      {"1.000000", "1.000001", 0.5, true},
      {"nan", "nan", 0, false},
      {"nan", "-nan", 0, false},
      {"nan", "1.000000", 1e9, true},
      {"inf", "inf", 0, false},
      {"inf", "-inf", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    EXPECT_EQ(moved(factor(c.before), factor(c.after), c.tolerance), c.moved);
  }
}

// The name is a parameter because diff_text prints it in its header lines.
Report report(const test::ReportText& text, const std::string& name) {
  ReadResult result = parse_report(text.text(), name);
  EXPECT_TRUE(result.report) << result.error.message();
  return result.report ? *result.report : Report{};
}

// The unload times take the offset of the zone diff runs in: Central
// European summer time (UTC+2) in May of both years.
TEST(ReportDiff, ProbeChangeFirstThenMovedPairs) {
  ScopedEnvironment env;
  env.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  tzset();
  test::ReportText old_text, new_text;
  old_text.factor(0, 0, "0.998100").factor(3, 6, "1.000860");
  new_text.date("DATE 05-20-1991   TIME 10:00")
      .probe("HPT-4812A", "1042399")
      .factor(0, 0, "0.998300")
      .factor(3, 6, "1.000860")
      .factor(11, 10, "nan");
  Report before = report(old_text, "old.dat"), after = report(new_text, "new.dat");
  ReportChanges changes = compare_reports(before, after, 0);
  ASSERT_EQ(changes.tables.size(), 2u);
  EXPECT_EQ(diff_text(before, after, changes, 0),
            "--- old.dat: channel 1, unloaded 1990-05-14T09:05:00+02:00, probe HPT-4812A, serial "
            "1042387\n"
            "+++ new.dat: channel 1, unloaded 1991-05-20T10:00:00+02:00, probe HPT-4812A, serial "
            "1042399\n"
            "probe changed: HPT-4812A serial 1042387 -> HPT-4812A serial 1042399\n"
            "PROBE LINEARITY FACTORS: 1 of 39 pairs moved by more than 0 ppm\n"
            "     nominal           old           new  change ppm\n"
            "     30000.0      0.998100      0.998300        +200\n"
            "METER LINEARITY FACTORS - 3MG RANGE: 1 of 11 pairs moved by more than 0 ppm\n"
            "     nominal           old           new  change ppm\n"
            "   3300000.0      1.000000           nan         n/a\n");

  // Within a tolerance of 200 ppm only the non-number is left.
  EXPECT_EQ(compare_reports(before, after, 200).tables.size(), 1u);
  // The same report: no change, no text; a new date alone is no change.
  test::ReportText later = old_text;
  later.date("DATE 01-01-2000   TIME 00:00");
  ReportChanges none = compare_reports(before, report(later, "later.dat"), 0);
  EXPECT_FALSE(none.any());
  EXPECT_EQ(diff_text(before, before, none, 0), "");
}

TEST(ReportDiff, ChannelAndProbeRemoval) {
  Report before = report(test::ReportText(), "a.dat");
  Report after = report(test::ReportText().channel('3').no_probe(), "b.dat");
  ReportChanges changes = compare_reports(before, after, 0);
  // The callouts come in a fixed order, probe before channel, whatever the order in the report.
  EXPECT_EQ(changes.callouts, (std::vector<std::string>{
                                  "probe changed: HPT-4812A serial 1042387 -> no probe connected",
                                  "channel changed: 1 -> 3"}));
  // Both reports hold default factors, so the callouts alone make any() true.
  EXPECT_TRUE(changes.tables.empty());
  EXPECT_TRUE(changes.any());
}

}  // namespace
}  // namespace gm::gmreport
