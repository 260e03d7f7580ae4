// The PC clock's delay, on any host: it sleeps through the host's
// interruptible wait (interrupts.h), so an interrupt ends it at once.
#include <chrono>

#include "platform/clock.h"
#include "platform/interrupts.h"

namespace gm {

void SystemClock::delay(unsigned ms) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(ms);
  // A sleep may end early (on POSIX a signal that is not an interrupt, such
  // as SIGWINCH; on Windows the multimedia timer's millisecond tick): sleep
  // again for what is left.
  while (pending_interrupt() == 0) {
    const auto left = deadline - steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return;
    sleep_unless_interrupted(std::chrono::duration_cast<std::chrono::nanoseconds>(left));
  }
}

}  // namespace gm
