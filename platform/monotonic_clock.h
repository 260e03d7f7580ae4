// The one clock every core is handed, as it is handed its lines and its
// files: monotonic time, wall time, and a wait until a deadline or an
// event that an interrupt (SIGINT, SIGTERM, SIGHUP) ends at once.
//
// HostClock is the real one (a backend); main() makes it and hands it
// down. Tests hand in a simulated clock whose time moves only when the
// test or a sleep moves it, so a schedule of hours runs in milliseconds.
// No core reads the host's clocks itself.
#pragma once

#include <chrono>

namespace gm {

// Something a wait may end on before its deadline: bytes arriving on a
// line or a socket. Only a clock calls it.
class WaitEvent {
 public:
  virtual ~WaitEvent() = default;
  // Sleeps in the kernel until the event comes, `timeout` has passed or a
  // signal arrives; returns at once when the event has already come. A
  // timeout of 0 only looks. True when the event is known to have come;
  // false when it has not, or when it cannot tell without taking what
  // came (bytes on a line: the caller reads them).
  virtual bool block_for(std::chrono::nanoseconds timeout) = 0;
};

class MonotonicClock {
 public:
  using Duration = std::chrono::nanoseconds;
  // A point on a clock that never steps back; only differences mean anything.
  using TimePoint = std::chrono::steady_clock::time_point;
  // The time of day, UTC; it may step (an NTP correction, a person).
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~MonotonicClock() = default;

  virtual TimePoint now() = 0;
  virtual WallTime wall_now() = 0;

  // Returns once `deadline` has come or an interrupt is pending (at once
  // when one already is). A deadline already past returns at once.
  virtual void sleep_until(TimePoint deadline) = 0;

  // Returns once `event` has come, `deadline` has come or an interrupt is
  // pending; it may also return early for no reason a caller can see, so a
  // caller looks at what it waits for and waits again. This is the one
  // wait for a byte with a time-out.
  virtual void wait_until(TimePoint deadline, WaitEvent& event) = 0;

  // sleep_until(now() + duration); a negative duration counts as 0.
  void sleep_for(Duration duration) { sleep_until(now() + duration); }
};

// The host's monotonic and wall clocks; its sleeps are kernel waits that
// an interrupt ends at once. It keeps no state: one may be shared by every
// thread of the process.
class HostClock final : public MonotonicClock {
 public:
  TimePoint now() override;
  WallTime wall_now() override;
  void sleep_until(TimePoint deadline) override;
  void wait_until(TimePoint deadline, WaitEvent& event) override;
};

}  // namespace gm
