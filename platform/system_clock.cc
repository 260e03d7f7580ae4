#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/kernel_wait.h"

namespace gm {
namespace {

constexpr std::chrono::nanoseconds kDefaultPollPeriod{1000};

}  // namespace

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

std::chrono::nanoseconds poll_period_from_environment(std::string* error) {
  error->clear();
  const char* text = std::getenv("GM_POLL_NS");
  if (text == nullptr || *text == '\0') return kDefaultPollPeriod;
  std::string_view value(text);
  long long ns = 0;
  auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), ns);
  // A period beyond a second would make one time-out last for weeks, and
  // the pacing's arithmetic overflow long before that.
  if (failure != std::errc() || end != value.data() + value.size() ||
      ns < kShortestPollPeriod.count() || ns > kLongestPollPeriod.count()) {
    *error = "GM_POLL_NS=\"" + std::string(value) +
             "\" is no poll period; give whole nanoseconds from 1 to 1000000000 (1 s), or unset it";
    return kDefaultPollPeriod;
  }
  return std::chrono::nanoseconds(ns);
}

}  // namespace gm
