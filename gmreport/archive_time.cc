/*
 * Writes times with their UTC offset and reads back the shorter form without one. Both writers
 * fill a std::tm through localtime_r and end in with_offset, so their results have the same shape.
 */
#include "gmreport/archive_time.h"

#include <cstdio>

namespace gm::gmreport {
namespace {

std::string with_offset(const std::tm& local) {
  char text[96];
  // tm_gmtoff is in seconds. The sign is taken off before the split into hours and minutes: -12600
  // becomes 210 minutes and prints as -03:30.
  long offset = local.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, sign, offset / 60, offset % 60);
  return text;
}

}  // namespace

std::string unloaded_time(const CalibrationTime& when) {
  std::tm local{};
  local.tm_year = when.year - 1900;
  local.tm_mon = when.month - 1;
  local.tm_mday = when.day;
  local.tm_hour = when.hour;
  local.tm_min = when.minute;
  // Lets mktime find out from the zone's rules whether summer time held.
  local.tm_isdst = -1;
  std::tm asked = local;
  std::time_t moment = std::mktime(&local);
  std::tm resolved{};
  // If mktime fails, resolved stays zeroed and the offset is +00:00.
  if (moment != static_cast<std::time_t>(-1)) localtime_r(&moment, &resolved);
  // The clock time stays as the report wrote it, even where mktime moved
  // it out of a skipped hour: only the offset is looked up.
  resolved.tm_year = asked.tm_year;
  resolved.tm_mon = asked.tm_mon;
  resolved.tm_mday = asked.tm_mday;
  resolved.tm_hour = asked.tm_hour;
  resolved.tm_min = asked.tm_min;
  resolved.tm_sec = 0;
  return with_offset(resolved);
}

std::string local_time(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return with_offset(local);
}

std::optional<CalibrationTime> minutes_time(const std::string& text) {
  CalibrationTime t;
  char tee = 0;
  int used = 0;
  // %n does not count towards sscanf's result, hence 6; used shows that the pattern reached the
  // end.
  if (text.size() != 16 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &t.year, &t.month, &t.day, &tee, &t.hour,
                  &t.minute, &used) != 6 ||
      tee != 'T' || used != 16) {
    return std::nullopt;
  }
  return t;
}

}  // namespace gm::gmreport
