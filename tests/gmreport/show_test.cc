// What `gmreport show` prints for a report, written out by hand.
#include "gmreport/show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "gmreport/report_reader.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/scoped_environment.h"

namespace gm::gmreport {
namespace {

// Unload times are shown with the offset of this process's zone.
void in_utc(ScopedEnvironment& env) {
  // "UTC0" is a POSIX zone rule with offset 0, so it needs no zone database. tzset must come after
  // the change, since it is what makes the C library take up the new TZ.
  env.set("TZ", "UTC0");
  tzset();
}

Report report(const test::ReportText& text) {
  // The name given here is what show_text prints at the start of its first line.
  ReadResult result = parse_report(text.text(), "CHANNEL2.DAT");
  EXPECT_TRUE(result.report) << result.error.message();
  return result.report ? *result.report : Report{};
}

TEST(Show, RangesAndThePairsNotOne) {
  ScopedEnvironment env;
  in_utc(env);
  test::ReportText text;
  // The model is 8 characters long with its ESC byte, within the 12 the reader accepts, so it
  // reaches show_text raw and has to be escaped there.
  text.channel('2')
      .probe("HPX-\x1B[2J", "65536")
      .factor(0, 0, "0.998100")
      .factor(0, 38, "1.002500")
      .factor(3, 4, "1.001290")
      .factor(3, 5, "1.001290")
      .factor(3, 6, "1.001290")
      .factor(2, 0, "nan")
      .section_factors(4, "1.000400");
  // Each row is indented by 4 and its nominal value padded to the width of its section: 8 for
  // probe linearity, 9 for range matching, 10 for reversibility. The nan is counted apart and kept
  // out of the range, which leaves 40 finite factors, all 1.000000. Reversibility has no pair at
  // 1.000000, so its header says nothing of pairs left out.
  EXPECT_EQ(show_text(report(text)),
            "CHANNEL2.DAT: channel 2, unloaded 1990-05-14T09:05:00+00:00\n"
            "  probe HPX-\\x1B[2J, serial 65536\n"
            "  PROBE LINEARITY FACTORS: 39 pairs, factors 0.998100 to 1.002500; 37 pairs at "
            "1.000000 not listed\n"
            "     30000.0 0.998100\n"
            "    -30000.0 1.002500\n"
            "  PROBE FREQUENCY FACTORS: 16 pairs, defaults only\n"
            "  METER FREQUENCY FACTORS: 41 pairs, every factor 1.000000, 1 not finite; 40 pairs at "
            "1.000000 not listed\n"
            "        20.0 nan\n"
            "  METER RANGE MATCHING FACTORS: 7 pairs, factors 1.000000 to 1.001290; 4 pairs at "
            "1.000000 not listed\n"
            "      30000.0 1.001290\n"
            "     300000.0 1.001290\n"
            "    3000000.0 1.001290\n"
            "  METER REVERSIBILITY FACTORS: 7 pairs, every factor 1.000400\n"
            "          -3.0 1.000400\n"
            "         -30.0 1.000400\n"
            "        -300.0 1.000400\n"
            "       -3000.0 1.000400\n"
            "      -30000.0 1.000400\n"
            "     -300000.0 1.000400\n"
            "    -3000000.0 1.000400\n"
            "  METER LINEARITY FACTORS - 3G RANGE: 11 pairs, defaults only\n"
            "  METER LINEARITY FACTORS - 30G RANGE: 11 pairs, defaults only\n"
            "  METER LINEARITY FACTORS - 300G RANGE: 11 pairs, defaults only\n"
            "  METER LINEARITY FACTORS - 3kG RANGE: 11 pairs, defaults only\n"
            "  METER LINEARITY FACTORS - 30kG RANGE: 11 pairs, defaults only\n"
            "  METER LINEARITY FACTORS - 300kG RANGE: 11 pairs, defaults only\n"
            "  METER LINEARITY FACTORS - 3MG RANGE: 11 pairs, defaults only\n");
}

// 39 pairs with one at 1.000000: 38 rows, and the one left out is counted.
TEST(Show, SaysHowManyPairsAtOneItLeavesOut) {
  // Every factor of the section is set first, then pair 19, the one with nominal value 0, is put
  // back to 1.000000.
  std::string text = show_text(
      report(test::ReportText().section_factors(0, "1.000500").factor(0, 19, "1.000000")));
  std::size_t header = text.find("  PROBE LINEARITY FACTORS: ");
  ASSERT_NE(header, std::string::npos) << text;
  std::size_t rows = text.find("\n", header) + 1;
  // The cut runs from the end of the header line to the next section's title, so each line end
  // left in it is one row: 39 - 1 = 38.
  std::string section = text.substr(rows, text.find("  PROBE FREQUENCY", rows) - rows);
  EXPECT_EQ(text.substr(header, rows - header),
            "  PROBE LINEARITY FACTORS: 39 pairs, factors 1.000000 to 1.000500; 1 pair at 1.000000 "
            "not listed\n");
  EXPECT_EQ(std::count(section.begin(), section.end(), '\n'), 38) << section;
  // Five blanks and "0.0" fill the field of 8, so this text matches the row for 0 but not one such
  // as 30000.0.
  EXPECT_EQ(section.find("     0.0 "), std::string::npos) << section;
}

TEST(Show, ChannelWithoutProbeAndAbsentChannel) {
  // The one meter factor off its default keeps the channel from counting as absent; the second
  // report lacks it. No zone is set here because the text checked starts after the line with the
  // unload time.
  Report no_probe = report(test::ReportText().no_probe().factor(2, 1, "1.000120"));
  EXPECT_EQ(channel_description(no_probe), "no probe connected");
  EXPECT_NE(show_text(no_probe).find("\n  no probe connected\n  PROBE LINEARITY FACTORS: 39 "
                                     "pairs, defaults only\n"),
            std::string::npos);
  Report absent = report(test::ReportText().no_probe());
  EXPECT_EQ(channel_description(absent),
            "channel absent: no meter or probe data, every table at its defaults");
}

}  // namespace
}  // namespace gm::gmreport
