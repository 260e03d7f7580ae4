// A Clock for tests: delay() returns at once and keeps what was asked;
// now() gives a fixed instant that a test may set, and counts its calls.
#pragma once

#include <vector>

#include "platform/clock.h"

namespace gm {

class RecordingClock : public Clock {
 public:
  RecordingClock() = default;
  explicit RecordingClock(DosDateTime when) : instant(when) {}

  void delay(unsigned ms) override { delays.push_back(ms); }
  DosDateTime now() override {
    ++reads;
    return instant;
  }

  std::vector<unsigned> delays;  // milliseconds, in call order
  DosDateTime instant{{1994, 1, 1}, {0, 12, 0, 0}};
  int reads = 0;  // calls of now()
};

}  // namespace gm
