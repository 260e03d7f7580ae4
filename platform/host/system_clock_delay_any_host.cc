// The PC clock's delay, on any host: a sleep of the host's monotonic
// clock, so an interrupt ends it at once.
#include <chrono>

#include "platform/clock.h"
#include "platform/monotonic_clock.h"

namespace gm {

void SystemClock::delay(unsigned ms) { HostClock().sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace gm
