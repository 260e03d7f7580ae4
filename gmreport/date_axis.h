// The time axis of a drift plot: its range and its ticks, chosen by the
// span of the unloads so that every tick has a label of its own.
//
// Times are the report's wall-clock time (the PC's local clock, no zone)
// counted as seconds from 1970-01-01T00:00 of that clock, with no leap
// seconds: only their differences and calendar positions matter here.
#pragma once

#include <string>
#include <vector>

#include "gmreport/report.h"

namespace gm::gmreport {

// `when` as seconds from 1970-01-01T00:00 (negative before it).
long long clock_seconds(const CalibrationTime& when);

struct DateTick {
  long long at;       // clock seconds
  std::string label;  // "2027-01-02 11:15", "2027-01-02", "2027-01" or "2027"
};

struct DateAxis {
  long long low = 0, high = 0;  // the range drawn, clock seconds
  std::vector<DateTick> ticks;  // ascending, at most kMaxDateTicks, labels all different
};

inline constexpr int kMaxDateTicks = 7;

// The axis over unloads from `first` to `last` (clock seconds, first <=
// last): the span widened by a twentieth on each side (at least a
// minute; half a day around a single time), and ticks at whole steps of the
// calendar (minutes, hours, days, months or years), the finest step that
// gives no more than kMaxDateTicks, each labelled down to its step.
DateAxis date_axis(long long first, long long last);

}  // namespace gm::gmreport
