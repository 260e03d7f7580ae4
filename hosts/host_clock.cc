#include "hosts/host_clock.h"

namespace gm {

MonotonicClock& host_clock() {
  static HostClock clock;
  return clock;
}

}  // namespace gm
