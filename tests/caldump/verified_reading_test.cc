#include "caldump/verified_reading.h"

#include <gtest/gtest.h>

#include "tests/caldump/rig.h"

namespace gm::caldump {
namespace {

// The least lead and the damage ceiling at each edge of their steps, as
// the rule's header states them: --verify=N (3 by default) until a
// reading disagrees; then at least 4 below 0.05 % of the readings
// disagreeing, 5 below 0.2 %, 6 below 0.5 %, 8 below 1 %, 10 below 2 %,
// 12 up to 3 %, and above 3 % the run gives up; the share counts at least
// 400 readings. Each step's edge is met from both sides, so a step that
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
      {10000, 4, 0, 4, false},
      {10000, 5, 0, 5, false},
      {10000, 19, 0, 5, false},
      {10000, 20, 0, 6, false},
      {10000, 49, 0, 6, false},
      {10000, 50, 0, 8, false},
      {10000, 99, 0, 8, false},
      {10000, 100, 0, 10, false},
      {10000, 199, 0, 10, false},
      {10000, 200, 0, 12, false},
      {10000, 300, 0, 12, false},
      {10000, 301, 0, 12, true},
      // A young run counts 400 readings: 1 of 100 is 0.25 %, 12 of 100 is 3 %.
      {100, 1, 0, 6, false},
      {100, 12, 0, 12, false},
      {100, 13, 0, 12, true},
      // --verify=N is the least lead, before and after damage shows.
      {10000, 0, 5, 5, false},
      {10000, 4, 9, 9, false},
      {10000, 50, 5, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.disagreed << " of " << c.readings << ", N " << c.least_lead_option);
    Rig rig;
    auto cd = rig.make();
    cd->verify = true;
    cd->verify_lead = c.least_lead_option;
    cd->verifying.readings = c.readings;
    cd->verifying.readings_disagreed = c.disagreed;
    EXPECT_EQ(least_lead(*cd), c.lead);
    EXPECT_EQ(lead_needed(*cd, 2), c.lead + 4);
    EXPECT_EQ(above_damage_ceiling(*cd), c.gives_up);
  }
}

}  // namespace
}  // namespace gm::caldump
