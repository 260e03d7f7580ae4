#include "tests/support/simulated_clock.h"

#include <algorithm>

#include "platform/interrupts.h"

namespace gm {
namespace {

// How often, in real time, a blocked sleeper looks at the interrupt flag:
// a signal handler raises it without telling anyone.
constexpr std::chrono::milliseconds kInterruptLook{1};

}  // namespace

SimulatedClock::SimulatedClock(WallTime wall_start)
    : now_(TimePoint{} + std::chrono::hours(24 * 1000)), wall_at_start_(wall_start), start_(now_) {}

MonotonicClock::TimePoint SimulatedClock::now() {
  std::lock_guard lock(mutex_);
  return now_;
}

MonotonicClock::WallTime SimulatedClock::wall_now() {
  std::lock_guard lock(mutex_);
  return wall_at_start_ + std::chrono::duration_cast<WallTime::duration>(now_ - start_);
}

void SimulatedClock::sleep_until(TimePoint deadline) { block_until(deadline, nullptr); }

void SimulatedClock::wait_until(TimePoint deadline, WaitEvent& event) {
  // The event waits first, as the host's does: a simulated line sleeps on
  // this clock until its next byte is due, and time moved means it came
  // (or the deadline did). One that returns at once without it (a fake
  // that only looks) is waited for here, so that time still moves.
  const TimePoint before = now();
  if (event.block_for(std::max(deadline - before, Duration::zero()))) return;
  if (now() != before) return;
  block_until(deadline, &event);
}

void SimulatedClock::advance(Duration duration) {
  std::lock_guard lock(mutex_);
  if (duration > Duration::zero()) now_ += duration;
  changed_.notify_all();
}

void SimulatedClock::step_wall(Duration step) {
  std::lock_guard lock(mutex_);
  wall_at_start_ += std::chrono::duration_cast<WallTime::duration>(step);
}

void SimulatedClock::wake() {
  std::lock_guard lock(mutex_);
  ++wakes_;
  changed_.notify_all();
}

bool SimulatedClock::everyone_blocked() const {
  // A sleeper whose deadline has come is about to run, not blocked.
  return blocked_ >= participants_ && !deadlines_.empty() && *deadlines_.begin() > now_;
}

void SimulatedClock::block_until(TimePoint deadline, WaitEvent* event) {
  std::unique_lock lock(mutex_);
  if (pending_interrupt() != 0 || deadline <= now_) return;
  const std::uint64_t wakes_before = wakes_;
  ++blocked_;
  const auto mine = deadlines_.insert(deadline);
  while (pending_interrupt() == 0 && now_ < deadline && !(event && wakes_ != wakes_before)) {
    if (everyone_blocked()) {
      now_ = *deadlines_.begin();
      changed_.notify_all();
      continue;
    }
    changed_.wait_for(lock, kInterruptLook);
    if (event != nullptr) {
      // Looked at without the lock: the event may be another thread's state.
      lock.unlock();
      const bool came = event->block_for(Duration::zero());
      lock.lock();
      if (came) break;
    }
  }
  deadlines_.erase(mine);
  --blocked_;
  // The others may all be blocked now that this one left its count.
  changed_.notify_all();
}

SimulatedClock::Participant::Participant(SimulatedClock& clock) : clock_(clock) {
  std::lock_guard lock(clock_.mutex_);
  ++clock_.participants_;
}

SimulatedClock::Participant::~Participant() {
  std::lock_guard lock(clock_.mutex_);
  --clock_.participants_;
  clock_.changed_.notify_all();
}

}  // namespace gm
