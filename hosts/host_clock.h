// The host's clock (platform/monotonic_clock.h) that main() hands its
// cores, the simulated meter among them: one for the whole process.
#pragma once

#include "platform/monotonic_clock.h"

namespace gm {

// The one instance; it keeps no state and lives as long as the process.
MonotonicClock& host_clock();

}  // namespace gm
