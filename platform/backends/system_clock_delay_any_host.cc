// The PC clock's delay, on any host: a sleep of the monotonic clock it is
// built over, so an interrupt ends it at once.
#include <chrono>

#include "platform/clock.h"

namespace gm {

void SystemClock::delay(unsigned ms) { time_.sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace gm
