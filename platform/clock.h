// Wall-clock services of the PC: the millisecond delay, DOS date and time,
// and the nominal period of one empty status poll. The delay is a sleep of
// the monotonic clock the services are built over (monotonic_clock.h),
// which is also what code that measures time (a time left) reads.
//
// SystemClock is the real one; tests plug in a clock that only records.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/monotonic_clock.h"

namespace gm {

// As DOS getdate()/gettime() give them.
struct DosDate {
  std::uint16_t year = 0;  // four digits
  std::uint8_t day = 0;    // 1 to 31
  std::uint8_t month = 0;  // 1 = January
};
struct DosTime {
  std::uint8_t minute = 0;
  std::uint8_t hour = 0;
  std::uint8_t hundredths = 0;
  std::uint8_t second = 0;
};
struct DosDateTime {
  DosDate date;
  DosTime time;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Returns after `ms` milliseconds of wall time, or earlier once an
  // interrupt (SIGINT, SIGTERM, SIGHUP) is pending.
  virtual void delay(unsigned ms) = 0;
  // The local date and time, read once so that both come from the same
  // instant (no midnight between the two).
  virtual DosDateTime now() = 0;
  // The clock the delay sleeps on.
  virtual MonotonicClock& monotonic() = 0;
};

// The host's local date and time, with delays slept on `time`, which must
// outlive it.
class SystemClock : public Clock {
 public:
  explicit SystemClock(MonotonicClock& time) : time_(time) {}
  void delay(unsigned ms) override;
  DosDateTime now() override;
  MonotonicClock& monotonic() override { return time_; }

 private:
  MonotonicClock& time_;
};

// The wall time one empty status poll stands for unless the program says
// otherwise: 1,000,000 empty polls take about one second.
inline constexpr std::chrono::nanoseconds kDefaultPollPeriod{1000};

}  // namespace gm
