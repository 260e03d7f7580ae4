// The PC clock's date and time on a Windows host: Windows' local time,
// which carries the milliseconds the hundredths come from. (Its delay is
// the same on every host: system_clock_delay.cc.)
#include <windows.h>

#include "platform/clock.h"

namespace gm {

DosDateTime SystemClock::now() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  DosDateTime result;
  result.date.year = local.wYear;
  result.date.month = static_cast<std::uint8_t>(local.wMonth);
  result.date.day = static_cast<std::uint8_t>(local.wDay);
  result.time.hour = static_cast<std::uint8_t>(local.wHour);
  result.time.minute = static_cast<std::uint8_t>(local.wMinute);
  result.time.second = static_cast<std::uint8_t>(local.wSecond > 59 ? 59 : local.wSecond);
  result.time.hundredths = static_cast<std::uint8_t>(local.wMilliseconds / 10);
  return result;
}

}  // namespace gm
