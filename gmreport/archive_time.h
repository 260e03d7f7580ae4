// The archive's one time format: ISO 8601 with seconds and the UTC
// offset, "1990-05-14T09:05:00+02:00", in the zone of the process (TZ).
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "gmreport/report.h"

namespace gm::gmreport {

// `when`, a local time without a zone as a report gives it, with the
// offset this process's zone had then. A time that the zone skips (the
// hour a clock is put forward) keeps its clock time and takes the offset
// from after the change.
std::string unloaded_time(const CalibrationTime& when);

// `moment` in this process's zone.
std::string local_time(std::time_t moment);

// "1990-05-14T09:05" (the old archive's form) read back; nullopt when it
// is not that form.
std::optional<CalibrationTime> minutes_time(const std::string& text);

}  // namespace gm::gmreport
