// The host's Waiter (platform/waiter.h): a sleep in the kernel that an
// interrupt ends at once. What main() hands the simulated meter.
#pragma once

#include "platform/waiter.h"

namespace gm {

// The one instance; it keeps no state and lives as long as the process.
Waiter& kernel_waiter();

}  // namespace gm
