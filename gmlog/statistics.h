// Running statistics of one channel's readings by Welford's method, which
// stays accurate over millions of readings close to each other (no sum of
// squares to cancel): count, min, max, mean, standard deviation (the
// sample's, n - 1; 0 below two readings), peak to peak.
#pragma once

#include <cstdint>
#include <limits>

#include "gmlog/records.h"

namespace gm::gmlog {

class RunningStatistics {
 public:
  void add(double value);
  std::uint64_t count() const { return count_; }
  double min() const { return min_; }
  double max() const { return max_; }
  double mean() const { return mean_; }
  double stddev() const;
  double peak_to_peak() const { return count_ == 0 ? 0.0 : max_ - min_; }

  // { channel, count, min, max, mean, stddev, peak_to_peak }; the numbers
  // are null without a reading.
  Record to_record(int channel) const;

 private:
  std::uint64_t count_ = 0;
  double mean_ = 0.0;
  double m2_ = 0.0;  // sum of squared distances from the mean
  double min_ = std::numeric_limits<double>::infinity();
  double max_ = -std::numeric_limits<double>::infinity();
};

}  // namespace gm::gmlog
