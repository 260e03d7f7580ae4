// The host's monotonic clock, on any host: the standard library's clocks
// read the host's (clock_gettime, QueryPerformanceCounter), and the sleeps
// are the host's interruptible kernel waits (interrupts.h).
#include <algorithm>
#include <chrono>

#include "platform/interrupts.h"
#include "platform/monotonic_clock.h"

namespace gm {

MonotonicClock::TimePoint HostClock::now() { return std::chrono::steady_clock::now(); }

MonotonicClock::WallTime HostClock::wall_now() { return std::chrono::system_clock::now(); }

void HostClock::sleep_until(TimePoint deadline) {
  // A kernel sleep may end early (on POSIX a signal that is not an
  // interrupt, such as SIGWINCH; on Windows the multimedia timer's tick):
  // sleep again for what is left.
  while (pending_interrupt() == 0) {
    const Duration left = deadline - now();
    if (left <= Duration::zero()) return;
    sleep_unless_interrupted(left);
  }
}

void HostClock::wait_until(TimePoint deadline, WaitEvent& event) {
  // One kernel wait: whatever ended it (the event, the time-out, a
  // signal), the caller looks and decides.
  if (pending_interrupt() != 0) return;
  event.block_for(std::max(deadline - now(), Duration::zero()));
}

}  // namespace gm
