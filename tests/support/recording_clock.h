// A Clock for tests: delay() returns at once and keeps what was asked, and
// moves its simulated monotonic clock on by as much, as a sleep would;
// now() gives a fixed instant that a test may set, and counts its calls.
#pragma once

#include <chrono>
#include <vector>

#include "platform/clock.h"
#include "tests/support/simulated_clock.h"

namespace gm {

class RecordingClock : public Clock {
 public:
  RecordingClock() = default;
  explicit RecordingClock(DosDateTime when) : instant(when) {}

  void delay(unsigned ms) override {
    delays.push_back(ms);
    time.advance(std::chrono::milliseconds(ms));
  }
  DosDateTime now() override {
    ++reads;
    return instant;
  }
  MonotonicClock& monotonic() override { return time; }

  std::vector<unsigned> delays;  // milliseconds, in call order
  DosDateTime instant{{1994, 1, 1}, {0, 12, 0, 0}};
  int reads = 0;  // calls of now()
  SimulatedClock time;
};

}  // namespace gm
