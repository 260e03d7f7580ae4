// The process's interrupt flag raised for one scope of a test, and taken
// again when the scope ends, whether the test passed or not: a failing
// test cannot leave the flag raised for the tests after it.
//
//   { PendingInterrupt interrupt(SIGINT); link.exchange(); }
//
// InterruptFlagReset only takes it at the end, for a test (or a fixture,
// as a member) whose fakes raise the flag along the way.
#pragma once

#include "platform/interrupts.h"

namespace gm::testing {

class PendingInterrupt {
 public:
  explicit PendingInterrupt(int signal_number) { set_interrupt(signal_number); }
  ~PendingInterrupt() { take_interrupt(); }
  PendingInterrupt(const PendingInterrupt&) = delete;
  PendingInterrupt& operator=(const PendingInterrupt&) = delete;
};

class InterruptFlagReset {
 public:
  InterruptFlagReset() = default;
  ~InterruptFlagReset() { take_interrupt(); }
  InterruptFlagReset(const InterruptFlagReset&) = delete;
  InterruptFlagReset& operator=(const InterruptFlagReset&) = delete;
};

}  // namespace gm::testing
