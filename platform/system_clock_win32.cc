// The PC clock on a Windows host: the delay sleeps on the interrupt event
// (kernel_wait_win32.h), the date and time are Windows' local time, which
// carries the milliseconds the hundredths come from.
#include <windows.h>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/kernel_wait_win32.h"

namespace gm {

void SystemClock::delay(unsigned ms) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(ms);
  // The wait ends on the millisecond tick: sleep again for what is left.
  while (pending_interrupt() == 0) {
    const auto left = deadline - steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return;
    wait_in_kernel(nullptr, 0, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }
}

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
