// The time axis of drift plots: spans from one unload to decades, each
// with its ticks worked out by hand from the calendar.
#include "gmreport/date_axis.h"

#include <gtest/gtest.h>

namespace gm::gmreport {
namespace {

CalibrationTime at(int year, int month, int day, int hour, int minute) {
  return {year, month, day, hour, minute};
}

std::vector<std::string> labels(const CalibrationTime& first, const CalibrationTime& last) {
  DateAxis axis = date_axis(clock_seconds(first), clock_seconds(last));
  std::vector<std::string> found;
  for (const DateTick& tick : axis.ticks) {
    EXPECT_GE(tick.at, axis.low) << tick.label;
    EXPECT_LE(tick.at, axis.high) << tick.label;
    found.push_back(tick.label);
  }
  return found;
}

TEST(DateAxis, ClockSecondsCountFromNineteenSeventy) {
  EXPECT_EQ(clock_seconds(at(1970, 1, 1, 0, 0)), 0);
  EXPECT_EQ(clock_seconds(at(1970, 1, 2, 1, 1)), 86400 + 3600 + 60);
  // 2000 is a leap year: 30 years from 1970 hold 7 leap days (72 to 96).
  EXPECT_EQ(clock_seconds(at(2000, 3, 1, 0, 0)), (30 * 365 + 7 + 31 + 29) * 86400LL);
  EXPECT_EQ(clock_seconds(at(1969, 12, 31, 23, 0)), -3600);
}

TEST(DateAxis, TicksFollowTheSpan) {
  const struct {
    const char* span;
    CalibrationTime first, last;
    std::vector<std::string> labels;
  } cases[] = {
      // Two minutes apart, padded by a minute: 11:14 to 11:18, every
      // minute (a pad of half an hour drew an hour for them).
      {"minutes apart",
       at(2027, 1, 2, 11, 15),
       at(2027, 1, 2, 11, 17),
       {"2027-01-02 11:14", "2027-01-02 11:15", "2027-01-02 11:16", "2027-01-02 11:17",
        "2027-01-02 11:18"}},
      // Five hours, padded by 15 minutes (a twentieth): 10:45 to 16:15,
      // every hour.
      {"hours apart",
       at(2027, 1, 2, 11, 0),
       at(2027, 1, 2, 16, 0),
       {"2027-01-02 11:00", "2027-01-02 12:00", "2027-01-02 13:00", "2027-01-02 14:00",
        "2027-01-02 15:00", "2027-01-02 16:00"}},
      // One unload: half a day either side, every six hours.
      {"one unload",
       at(1990, 5, 14, 9, 5),
       at(1990, 5, 14, 9, 5),
       {"1990-05-14 00:00", "1990-05-14 06:00", "1990-05-14 12:00", "1990-05-14 18:00"}},
      // A week, padded by 8.4 hours: a tick a day.
      {"a week",
       at(2027, 1, 2, 11, 15),
       at(2027, 1, 9, 11, 15),
       {"2027-01-03", "2027-01-04", "2027-01-05", "2027-01-06", "2027-01-07", "2027-01-08",
        "2027-01-09"}},
      // 371 days, padded by 18.5 days (1990-04-25 to 1991-06-08): every
      // second month, on odd months from January.
      {"a year",
       at(1990, 5, 14, 9, 5),
       at(1991, 5, 20, 10, 0),
       {"1990-05", "1990-07", "1990-09", "1990-11", "1991-01", "1991-03", "1991-05"}},
      // 30 years, padded by 1.5: every five years.
      {"decades",
       at(1990, 1, 1, 0, 0),
       at(2020, 1, 1, 0, 0),
       {"1990", "1995", "2000", "2005", "2010", "2015", "2020"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    EXPECT_EQ(labels(c.first, c.last), c.labels);
  }
}

}  // namespace
}  // namespace gm::gmreport
