/*
 * Checks that GM_POLL_NS gives the poll period in nanoseconds and that unusable values fall back
 * to 1000.
 */
#include <stdlib.h>

#include "gtest/gtest.h"
#include "platform/clock.h"

namespace gm {
namespace {

TEST(PollPeriod, FromEnvironment) {
  unsetenv("GM_POLL_NS");
  EXPECT_EQ(poll_period_from_environment().count(), 1000);
  const struct {
    const char* value;
    long long ns;
  } cases[] = {
      {"250", 250}, {"1", 1},       {"0", 1000},  {"-5", 1000},
      {"", 1000},   {"12us", 1000}, {" 7", 1000}, {"99999999999999999999", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("GM_POLL_NS", c.value, 1);
    EXPECT_EQ(poll_period_from_environment().count(), c.ns);
  }
  // The environment is process-wide, so the last value must not reach later tests.
  unsetenv("GM_POLL_NS");
}

}  // namespace
}  // namespace gm
