/*
 * Compares each value with the limits of its channel and reports only changes of state, which it
 * keeps per limit from one check() to the next.
 */
#include "gmlog/limit_watch.h"

#include <cstdio>
#include <utility>

namespace gm::gmlog {
namespace {

std::string band_text(double value, const char* where, const LogSettings::Limit& limit, Unit unit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.10g %s %.10g to %.10g %s", value, where, limit.low,
                limit.high, unit_name(unit));
  return text;
}

}  // namespace

// in_alarm_ is sized from the member limits_, as the parameter has been moved from; this relies on
// limits_ being declared first.
LimitWatch::LimitWatch(std::vector<LogSettings::Limit> limits, Unit unit)
    : limits_(std::move(limits)), in_alarm_(limits_.size(), false), unit_(unit) {}

std::vector<LimitCrossing> LimitWatch::check(int channel, double value) {
  std::vector<LimitCrossing> crossings;
  for (std::size_t i = 0; i < limits_.size(); ++i) {
    const LogSettings::Limit& limit = limits_[i];
    if (limit.channel != channel) continue;
    bool outside = value < limit.low || value > limit.high;
    // With 990 to 1010 and hysteresis 2, 1012.5 enters, 1009 changes nothing and 1008 leaves.
    bool well_inside =
        value >= limit.low + limit.hysteresis && value <= limit.high - limit.hysteresis;
    if (!in_alarm_[i] && outside) {
      in_alarm_[i] = true;
      crossings.push_back({channel, true, band_text(value, "outside", limit, unit_)});
    } else if (in_alarm_[i] && well_inside) {
      in_alarm_[i] = false;
      crossings.push_back({channel, false, band_text(value, "back inside", limit, unit_)});
    }
  }
  return crossings;
}

}  // namespace gm::gmlog
