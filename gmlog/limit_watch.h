// The --limit bands of a run. A value outside [low, high] enters the
// alarm; the alarm is left only once a value lies inside [low +
// hysteresis, high - hysteresis], so that noise at an edge gives one
// crossing, not a storm. Each limit is watched on its own (two limits of
// one channel are two alarms).
#pragma once

#include <string>
#include <vector>

#include "gmlog/log_settings.h"

namespace gm::gmlog {

struct LimitCrossing {
  int channel = 1;
  bool entered = true;  // false: left
  // "1012.5 outside 990 to 1010 G", "1000 back inside 990 to 1010 G".
  std::string detail;
};

class LimitWatch {
 public:
  // `unit` is the log's, which the limits are in.
  LimitWatch(std::vector<LogSettings::Limit> limits, Unit unit);
  // The crossings `value` of `channel` makes, in the order of the limits.
  std::vector<LimitCrossing> check(int channel, double value);

 private:
  std::vector<LogSettings::Limit> limits_;
  std::vector<bool> in_alarm_;  // per limit
  Unit unit_;
};

}  // namespace gm::gmlog
