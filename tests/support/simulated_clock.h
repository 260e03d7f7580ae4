// A MonotonicClock for tests whose time moves only when the test moves it
// (advance(), step_wall()) or when a sleep moves it: once every thread
// that takes part is blocked in a sleep or a wait, time jumps to the
// earliest deadline among them and that sleeper wakes. So an hour of
// one-second slots runs in milliseconds, and in the order the deadlines
// give, whichever thread sleeps.
//
// The test's own thread takes part from the start. A second thread that
// sleeps on the clock (a display, a delivery) takes part through a
// Participant for as long as it runs; without one, time would jump while
// that thread is still busy. A thread blocked elsewhere (a real kernel
// read, a lock) does not hold time back unless it is a Participant.
//
// An interrupt (the process's flag, as a signal handler raises it) ends a
// sleep within about a millisecond of real time. A wait for an event is
// first the event's own wait (a simulated line's sleeps on this clock
// until its next byte is due); when that returns at once with time not
// moved, the wait ends at its deadline, on an interrupt, on wake() (what
// a simulated producer calls once it has made the event happen) or once
// the event, looked at about every millisecond of real time, says it has
// come. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/monotonic_clock.h"

namespace gm {

class SimulatedClock final : public MonotonicClock {
 public:
  // Monotonic time starts at an arbitrary point (not the epoch, so that a
  // forgotten start reads as a long time ago, as on a host); wall time at
  // `wall_start`.
  explicit SimulatedClock(WallTime wall_start = kDefaultWallStart);

  TimePoint now() override;
  WallTime wall_now() override;
  void sleep_until(TimePoint deadline) override;
  void wait_until(TimePoint deadline, WaitEvent& event) override;

  // Moves both clocks on by `duration` (not backwards) and wakes the
  // sleepers that are due.
  void advance(Duration duration);
  // Steps the wall clock alone, either way (an NTP correction).
  void step_wall(Duration step);
  // Ends every wait for an event now, so that each waiter looks again.
  void wake();

  // One more thread that sleeps on this clock, for the life of the object.
  class Participant {
   public:
    explicit Participant(SimulatedClock& clock);
    ~Participant();
    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;

   private:
    SimulatedClock& clock_;
  };

  // 2024-03-01T00:00:00Z.
  static constexpr WallTime kDefaultWallStart{std::chrono::seconds(1709251200)};

 private:
  void block_until(TimePoint deadline, WaitEvent* event);
  bool everyone_blocked() const;

  std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint now_;
  WallTime wall_at_start_;
  TimePoint start_;
  int participants_ = 1;
  int blocked_ = 0;
  std::multiset<TimePoint> deadlines_;  // of the blocked threads
  std::uint64_t wakes_ = 0;
};

}  // namespace gm
