// State that another thread of the process changes, as the event a
// clock's wait ends on: the other thread changes it under `mutex` and
// notifies `changed`; `came` tells, under the lock, whether it has.
//
//   ConditionEvent hurry(mutex_, changed_, [this] { return forced_; });
//   clock_.wait_until(deadline, hurry);   // called without the lock
//
// The timed wait of the condition variable reads the C++ library's clock
// here, below the cores, which read only the clock they are handed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/monotonic_clock.h"

namespace gm {

class ConditionEvent final : public WaitEvent {
 public:
  // All three must outlive the event.
  ConditionEvent(std::mutex& mutex, std::condition_variable& changed, std::function<bool()> came)
      : mutex_(mutex), changed_(changed), came_(std::move(came)) {}
  bool block_for(std::chrono::nanoseconds timeout) override;

 private:
  std::mutex& mutex_;
  std::condition_variable& changed_;
  std::function<bool()> came_;
};

}  // namespace gm
