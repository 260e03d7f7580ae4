// The delay and the poll period; the date and time come from the host's
// own file (local_time_posix.cc, local_time_win32.cc).
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/clock.h"
#include "platform/interrupts.h"

namespace gm {
namespace {

constexpr std::chrono::nanoseconds kDefaultPollPeriod{1000};

}  // namespace

void SystemClock::delay(unsigned ms) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(ms);
  // A sleep may end early (on POSIX a signal that is not an interrupt,
  // such as SIGWINCH): sleep again for what is left.
  while (pending_interrupt() == 0) {
    const auto left = deadline - steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return;
    sleep_unless_interrupted(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }
}

std::chrono::nanoseconds poll_period_from_environment() {
  const char* text = std::getenv("GM_POLL_NS");
  if (text == nullptr) return kDefaultPollPeriod;
  std::string_view value(text);
  long long ns = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ns);
  if (error != std::errc() || end != value.data() + value.size() || ns <= 0) {
    return kDefaultPollPeriod;
  }
  return std::chrono::nanoseconds(ns);
}

}  // namespace gm
