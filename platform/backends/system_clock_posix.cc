// The PC clock's date and time on a POSIX host, from the local time zone.
// (Its delay is the same on every host: system_clock_delay.cc.)
#include <ctime>

#include "platform/clock.h"

namespace gm {

DosDateTime SystemClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  DosDateTime result;
  result.date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  result.date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  result.date.day = static_cast<std::uint8_t>(local.tm_mday);
  result.time.hour = static_cast<std::uint8_t>(local.tm_hour);
  result.time.minute = static_cast<std::uint8_t>(local.tm_min);
  // A leap second (tm_sec 60) is shown as 59, the last second DOS knows.
  result.time.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  result.time.hundredths = static_cast<std::uint8_t>(ts.tv_nsec / 10'000'000);
  return result;
}

}  // namespace gm
