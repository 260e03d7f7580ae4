// The limit bands with their hysteresis, as the README and the --limit
// help state them: outside [low, high] enters, back inside [low + hyst,
// high - hyst] leaves, one crossing each way however the value wavers.
#include "gmlog/limit_watch.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

TEST(LimitWatch, NoiseAtAnEdgeIsOneCrossingEachWay) {
  LimitWatch watch({{1, 990.0, 1010.0, 0.5}}, Unit::kGauss);
  const struct {
    double value;
    const char* crossing;  // "" for none
  } steps[] = {
      {1000.0, ""},
      {1010.0, ""},  // on the edge is inside
      {1010.1, "enter 1010.1 outside 990 to 1010 G"},
      {1009.8, ""},  // inside, but not by the hysteresis
      {1010.4, ""},  // out again: still the same alarm
      {1009.5, "leave 1009.5 back inside 990 to 1010 G"},
      {1009.9, ""},
      {989.9, "enter 989.9 outside 990 to 1010 G"},
      {990.4, ""},
      {990.5, "leave 990.5 back inside 990 to 1010 G"},
  };
  for (const auto& step : steps) {
    std::string seen;
    for (const LimitCrossing& c : watch.check(1, step.value)) {
      EXPECT_EQ(c.channel, 1);
      seen += (c.entered ? "enter " : "leave ") + c.detail;
    }
    EXPECT_EQ(seen, step.crossing) << step.value;
  }
}

// Each limit is its own alarm, on its own channel only; a value of
// another channel crosses nothing.
TEST(LimitWatch, EachLimitIsWatchedOnItsOwnChannel) {
  LimitWatch watch({{1, 0.0, 10.0, 0.0}, {1, 0.0, 5.0, 0.0}, {2, 0.0, 1.0, 0.0}},
                   Unit::kMillitesla);
  EXPECT_TRUE(watch.check(3, 100.0).empty());
  std::vector<LimitCrossing> c = watch.check(1, 7.0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].detail, "7 outside 0 to 5 mT");
  c = watch.check(1, 11.0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].detail, "11 outside 0 to 10 mT");
  c = watch.check(1, 2.0);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FALSE(c[0].entered);
  EXPECT_FALSE(c[1].entered);
  c = watch.check(2, 2.0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].channel, 2);
}

}  // namespace
}  // namespace gm::gmlog
