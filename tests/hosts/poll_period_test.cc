#include "hosts/poll_period.h"

#include <stdlib.h>

#include "gtest/gtest.h"
#include "tests/support/scoped_environment.h"

namespace gm {
namespace {

// The accepted range is 1 ns to 1 s; anything else is refused with one
// line, and the default 1000 ns stays in force.
TEST(PollPeriod, FromEnvironment) {
  std::string error = "left over";
  ScopedEnvironment env;
  env.unset("GM_POLL_NS");
  EXPECT_EQ(poll_period_from_environment(&error).count(), 1000);
  EXPECT_EQ(error, "");
  const struct {
    const char* value;
    long long ns;
    bool refused;
  } cases[] = {
      {"250", 250, false},  {"1", 1, false},    {"1000000000", 1000000000, false},
      {"", 1000, false},  // set but empty: as if unset
      {"0", 1000, true},    {"-5", 1000, true}, {"1000000001", 1000, true},
      {"12us", 1000, true}, {" 7", 1000, true}, {"99999999999999999999", 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    env.set("GM_POLL_NS", c.value);
    EXPECT_EQ(poll_period_from_environment(&error).count(), c.ns);
    if (c.refused) {
      EXPECT_EQ(error, std::string("GM_POLL_NS=\"") + c.value +
                           "\" is no poll period; give whole nanoseconds from 1 to 1000000000 "
                           "(1 s), or unset it");
    } else {
      EXPECT_EQ(error, "");
    }
  }
}

}  // namespace
}  // namespace gm
