// A wait that an interrupt cuts short, handed in to code that must not
// call a host backend itself (the simulated meter), as a program's core
// is handed its lines and its clock. The host's own is
// hosts/kernel_waiter.h; a test may hand in one that records.
#pragma once

#include <chrono>

namespace gm {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Returns after `duration` of wall time, or earlier once an interrupt
  // (SIGINT, SIGTERM, SIGHUP) is pending, and at once when one already is.
  // A negative duration counts as 0.
  virtual void sleep(std::chrono::nanoseconds duration) = 0;
};

}  // namespace gm
