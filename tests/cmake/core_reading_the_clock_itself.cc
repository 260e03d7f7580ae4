// A program core that reads the host's clock itself instead of the
// MonotonicClock it is handed.
#include <chrono>

namespace gm {

long long ticks_now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace gm
