// The PC clock on a POSIX host: the delay sleeps in ppoll(), the date and
// time come from the local time zone.
#include <cerrno>
#include <ctime>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/kernel_wait.h"

namespace gm {
void SystemClock::delay(unsigned ms) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(ms);
  // ppoll() may wake early (a signal that is not an interrupt, such as
  // SIGWINCH): sleep again for what is left.
  while (pending_interrupt() == 0) {
    const auto left = deadline - steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return;
    wait_in_kernel(nullptr, 0, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }
}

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
