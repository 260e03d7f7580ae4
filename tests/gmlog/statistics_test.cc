// Running statistics against values worked out by hand.
#include "gmlog/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gm::gmlog {
namespace {

TEST(RunningStatistics, AgreesWithHandComputedValues) {
  const struct {
    std::vector<double> values;
    double min, max, mean, stddev;
  } cases[] = {
      // 2 4 4 4 5 5 7 9: mean 40/8 = 5; squared distances 9+1+1+1+0+0+4+16 = 32;
      // sample standard deviation sqrt(32/7).
      {{2, 4, 4, 4, 5, 5, 7, 9}, 2, 9, 5, std::sqrt(32.0 / 7.0)},
      // One reading: no spread.
      {{-12.5}, -12.5, -12.5, -12.5, 0},
      // 1e9 + 4, 7, 13, 16: mean 1e9 + 10, squared distances 36+9+9+36 = 90,
      // sample variance 30. A sum of squares loses this to cancellation.
      {{1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16}, 1e9 + 4, 1e9 + 16, 1e9 + 10, std::sqrt(30.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.size());
    RunningStatistics s;
    for (double v : c.values) s.add(v);
    EXPECT_EQ(s.count(), c.values.size());
    EXPECT_EQ(s.min(), c.min);
    EXPECT_EQ(s.max(), c.max);
    EXPECT_DOUBLE_EQ(s.mean(), c.mean);
    EXPECT_NEAR(s.stddev(), c.stddev, 1e-9 * std::max(1.0, c.stddev));
    EXPECT_EQ(s.peak_to_peak(), c.max - c.min);
  }
}

TEST(RunningStatistics, StableOverTenMillionReadings) {
  // 1000 G +- 0.001 G alternately, ten million times: mean 1000, and the
  // sample standard deviation 0.001 * sqrt(n / (n - 1)).
  RunningStatistics s;
  const std::uint64_t n = 10'000'000;
  for (std::uint64_t i = 0; i < n; ++i) s.add(i % 2 == 0 ? 1000.001 : 999.999);
  EXPECT_NEAR(s.mean(), 1000.0, 1e-9);
  EXPECT_NEAR(s.stddev(), 0.001 * std::sqrt(double(n) / double(n - 1)), 1e-9);
}

TEST(RunningStatistics, RecordWithoutReadingsHasNoNumbers) {
  Record r = RunningStatistics().to_record(3);
  EXPECT_EQ(r.dump(), R"({"channel":3,"count":0,"min":null,"max":null,"mean":null,"stddev":null,)"
                      R"("peak_to_peak":null})");
}

}  // namespace
}  // namespace gm::gmlog
