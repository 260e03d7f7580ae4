/*
 * Builds the range and the labelled ticks of a time axis from clock seconds. date_axis() pads the
 * span and tries the steps of kSteps in order; tick_times() lists the multiples of a step inside
 * the range, and the first step with few enough ticks is labelled and kept. Steps in seconds are
 * plain arithmetic, while months and years go through civil() and days_since_epoch(), because
 * their lengths vary.
 */
#include "gmreport/date_axis.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace gm::gmreport {
namespace {

constexpr long long kMinute = 60, kHour = 3600, kDay = 86400;

// Rounds toward minus infinity, where C++ division truncates toward zero: floor_div(-7, 2) is -4,
// not -3. tick_times() gets a ceiling from it as -floor_div(-a, b).
long long floor_div(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 of day `d` of month `m` of year `y` of the
// proleptic Gregorian calendar; a month or day past the end runs on into
// the next, a day before the first back into the one before.
long long days_since_epoch(long long y, long long m, long long d) {
  namespace chrono = std::chrono;
  // Counting months from year 0 makes the carry a plain division: month 14 of 2020 is 24253
  // months, which gives year 2021 and month 2.
  long long months = y * 12 + (m - 1);
  long long year = floor_div(months, 12);
  chrono::year_month_day first{chrono::year{static_cast<int>(year)},
                               chrono::month{static_cast<unsigned>(months - year * 12 + 1)},
                               chrono::day{1}};
  return (chrono::sys_days{first} + chrono::days{d - 1}).time_since_epoch().count();
}

struct Civil {
  long long year;
  int month, day, hour, minute;
};

Civil civil(long long seconds) {
  namespace chrono = std::chrono;
  chrono::sys_seconds moment{chrono::seconds{seconds}};
  // The floor keeps the time of day from going negative before 1970: -60 seconds becomes
  // 1969-12-31 23:59.
  chrono::sys_days date = chrono::floor<chrono::days>(moment);
  chrono::year_month_day ymd{date};
  chrono::hh_mm_ss time{moment - date};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count())};
}

enum class Unit { kSeconds, kMonths, kYears };

struct Step {
  Unit unit;
  long long size;  // seconds, months or years
};

// From the finest to the coarsest.
constexpr Step kSteps[] = {
    {Unit::kSeconds, kMinute},
    {Unit::kSeconds, 2 * kMinute},
    {Unit::kSeconds, 5 * kMinute},
    {Unit::kSeconds, 10 * kMinute},
    {Unit::kSeconds, 15 * kMinute},
    {Unit::kSeconds, 30 * kMinute},
    {Unit::kSeconds, kHour},
    {Unit::kSeconds, 2 * kHour},
    {Unit::kSeconds, 3 * kHour},
    {Unit::kSeconds, 6 * kHour},
    {Unit::kSeconds, 12 * kHour},
    {Unit::kSeconds, kDay},
    {Unit::kSeconds, 2 * kDay},
    {Unit::kSeconds, 7 * kDay},
    {Unit::kSeconds, 14 * kDay},
    {Unit::kMonths, 1},
    {Unit::kMonths, 2},
    {Unit::kMonths, 3},
    {Unit::kMonths, 6},
    {Unit::kYears, 1},
    {Unit::kYears, 2},
    {Unit::kYears, 5},
    {Unit::kYears, 10},
    {Unit::kYears, 20},
    {Unit::kYears, 50},
    {Unit::kYears, 100},
    {Unit::kYears, 1000},
};

std::string label(long long at, const Step& step) {
  Civil c = civil(at);
  char text[48];
  if (step.unit == Unit::kYears) {
    std::snprintf(text, sizeof text, "%lld", c.year);
  } else if (step.unit == Unit::kMonths) {
    std::snprintf(text, sizeof text, "%lld-%02d", c.year, c.month);
  } else if (step.size % kDay == 0) {
    // Steps of whole days fall on midnight, so a time of day would read 00:00 on each label.
    std::snprintf(text, sizeof text, "%lld-%02d-%02d", c.year, c.month, c.day);
  } else {
    std::snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute);
  }
  return text;
}

// The whole steps within [low, high], stopping once there are more than
// kMaxDateTicks.
std::vector<long long> tick_times(long long low, long long high, const Step& step) {
  std::vector<long long> times;
  auto keep = [&](long long at) {
    if (at >= low && at <= high) times.push_back(at);
  };
  if (step.unit == Unit::kSeconds) {
    // Starts at the first multiple of the step not below low: for low 130 and a step of 60,
    // -floor_div(-130, 60) is 3 and the first tick 180. The loop may collect one tick more than
    // kMaxDateTicks, which is how date_axis() sees that the step is too fine.
    for (long long at = -floor_div(-low, step.size) * step.size;
         at <= high && times.size() <= kMaxDateTicks; at += step.size) {
      keep(at);
    }
    return times;
  }
  Civil first = civil(low);
  if (step.unit == Unit::kMonths) {
    long long month = first.year * 12 + (first.month - 1);
    // Multiples count from January of year 0, so steps of three months fall on January, April,
    // July and October.
    month = -floor_div(-month, step.size) * step.size;
    for (;; month += step.size) {
      // Year 0 with a running month number relies on days_since_epoch() to carry months into
      // years. The first candidate can be the start of low's own month and so lie before low;
      // keep() drops it then.
      long long at = days_since_epoch(0, month + 1, 1) * kDay;
      if (at > high || times.size() > kMaxDateTicks) break;
      keep(at);
    }
    return times;
  }
  // Rounds up to a multiple of the step: with low in 2022 and steps of 5 years, the first
  // candidate is 2025.
  for (long long year = -floor_div(-first.year, step.size) * step.size;; year += step.size) {
    long long at = days_since_epoch(year, 1, 1) * kDay;
    if (at > high || times.size() > kMaxDateTicks) break;
    keep(at);
  }
  return times;
}

}  // namespace

long long clock_seconds(const CalibrationTime& when) {
  return days_since_epoch(when.year, when.month, when.day) * kDay + when.hour * kHour +
         when.minute * kMinute;
}

DateAxis date_axis(long long first, long long last) {
  // Unloads an hour apart span 3600 seconds, so the pad is 180 and the range 3960 seconds; steps
  // up to 5 minutes give more than 7 ticks, and 10 minutes, with 6 or 7, is taken.
  long long span = last - first;
  // A minute at least, the step of a report's time: unloads minutes
  // apart span minutes, not the hour a wider least pad made of them.
  long long pad = span == 0 ? 12 * kHour : std::max(span / 20, kMinute);
  DateAxis axis{first - pad, last + pad, {}};
  for (const Step& step : kSteps) {
    std::vector<long long> times = tick_times(axis.low, axis.high, step);
    if (times.size() > static_cast<std::size_t>(kMaxDateTicks)) continue;
    for (long long at : times) axis.ticks.push_back({at, label(at, step)});
    break;
  }
  return axis;
}

}  // namespace gm::gmreport
