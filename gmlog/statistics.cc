/*
 * Updates count, mean, spread and extremes reading by reading, keeping no readings, and turns them
 * into a record on request.
 */
#include "gmlog/statistics.h"

#include <algorithm>
#include <cmath>

namespace gm::gmlog {

void RunningStatistics::add(double value) {
  ++count_;
  double delta = value - mean_;
  mean_ += delta / static_cast<double>(count_);
  // Uses the distances from both the old and the new mean: after 2, adding 4 gives delta 2, mean 3
  // and m2_ 2 * 1 = 2.
  m2_ += delta * (value - mean_);
  min_ = std::min(min_, value);
  max_ = std::max(max_, value);
}

double RunningStatistics::stddev() const {
  if (count_ < 2) return 0.0;
  return std::sqrt(m2_ / static_cast<double>(count_ - 1));
}

Record RunningStatistics::to_record(int channel) const {
  Record r = Record::object();
  r["channel"] = channel;
  r["count"] = count_;
  // Before a reading, min_ and max_ are still infinities.
  auto number = [&](double v) { return count_ == 0 ? Record(nullptr) : Record(v); };
  r["min"] = number(min_);
  r["max"] = number(max_);
  r["mean"] = number(mean_);
  r["stddev"] = number(stddev());
  r["peak_to_peak"] = number(peak_to_peak());
  return r;
}

}  // namespace gm::gmlog
