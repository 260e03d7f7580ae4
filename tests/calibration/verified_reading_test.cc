#include "calibration/verified_reading.h"

#include <gtest/gtest.h>

#include "tests/support/fake_eeprom_link.h"

namespace gm {
namespace {

// The least lead and the damage ceiling at each edge of their steps, as
// the rule's header states them: --verify=N (3 by default) until a
// reading disagrees; then at least 4 below 0.11 % of the readings
// disagreeing, 5 below 0.31 %, 6 below 0.61 %, 7 below 0.98 %, 8 below
// 1.39 %, 9 below 1.81 %, 10 below 2.23 %, 11 below 2.63 %, 12 up to 3 %,
// and above 3 % the run gives up; the share counts at least 400 readings.
// Each edge is met from both sides (of 10,000 readings), so a step that
// moves fails here.
TEST(VerifiedReading, LeastLeadStepsAndCeiling) {
  const struct {
    std::uint32_t readings;
    std::uint32_t disagreed;
    int least_lead_option;  // --verify=N, 0 for none
    int lead;
    bool gives_up;
  } cases[] = {
      {10000, 0, 0, 3, false},
      {10000, 1, 0, 4, false},
      {10000, 10, 0, 4, false},
      {10000, 11, 0, 5, false},
      {10000, 30, 0, 5, false},
      {10000, 31, 0, 6, false},
      {10000, 60, 0, 6, false},
      {10000, 61, 0, 7, false},
      {10000, 97, 0, 7, false},
      {10000, 98, 0, 8, false},
      {10000, 138, 0, 8, false},
      {10000, 139, 0, 9, false},
      {10000, 180, 0, 9, false},
      {10000, 181, 0, 10, false},
      {10000, 222, 0, 10, false},
      {10000, 223, 0, 11, false},
      {10000, 262, 0, 11, false},
      {10000, 263, 0, 12, false},
      {10000, 300, 0, 12, false},
      {10000, 301, 0, 12, true},
      // A young run counts 400 readings: 1 of 100 is 0.25 %, 12 of 100 is 3 %.
      {100, 1, 0, 5, false},
      {100, 12, 0, 12, false},
      {100, 13, 0, 12, true},
      // --verify=N is the least lead, before and after damage shows.
      {10000, 0, 5, 5, false},
      {10000, 10, 9, 9, false},
      {10000, 61, 5, 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.disagreed << " of " << c.readings << ", N " << c.least_lead_option);
    VerifyState state;
    state.readings = c.readings;
    state.readings_disagreed = c.disagreed;
    FakeEepromLink link;
    const VerifyRun run{state, c.least_lead_option, link};
    EXPECT_EQ(least_lead(run), c.lead);
    EXPECT_EQ(lead_needed(run, 2), c.lead + 4);
    EXPECT_EQ(above_damage_ceiling(run), c.gives_up);
  }
}

}  // namespace
}  // namespace gm
