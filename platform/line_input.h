// A SerialLine's arrivals as the event a clock's wait ends on, so that a
// wait for a byte with a time-out goes through the clock:
//
//   LineInput input(*line_);
//   clock_.wait_until(deadline, input);
#pragma once

#include <chrono>

#include "platform/monotonic_clock.h"
#include "platform/serial_line.h"

namespace gm {

class LineInput final : public WaitEvent {
 public:
  // `line` must outlive the event.
  explicit LineInput(SerialLine& line) : line_(line) {}
  bool block_for(std::chrono::nanoseconds timeout) override {
    line_.wait_for_input(timeout);
    return false;  // the caller receives what came
  }

 private:
  SerialLine& line_;
};

}  // namespace gm
