// When a run's slots are due. Slots lie on the monotonic clock at start +
// k x interval, never "sleep after the read": a slot whose time has
// passed before its turn is counted as an overrun and skipped, not
// shifted. After a gap the slots start again from then (the gap's slots
// are the gap's, not overruns). With `fast` the slots follow back to
// back. Nothing is due after the end of the run's duration.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace gm::gmlog {

class Schedule {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // `interval` > 0 unless `fast`; `duration` nullopt for no end.
  Schedule(std::chrono::nanoseconds interval, bool fast,
           std::optional<std::chrono::nanoseconds> duration);

  // The first slot is at `at`.
  void start(TimePoint at);
  TimePoint started() const { return start_; }

  struct Next {
    TimePoint due;               // no later than the end of the duration
    std::uint64_t overruns = 0;  // slots passed and skipped
  };
  // The slot after the one just taken, asked at `now`. With fast: `now`.
  Next next(TimePoint now);
  // The meter came back after a gap: the next slot is the first after
  // `now` of the ones start + k x interval.
  void after_gap() { after_gap_ = true; }

  bool back_to_back() const { return fast_; }
  bool ended(TimePoint now) const;
  // `when`, or the end of the duration if that comes first.
  TimePoint no_later_than_the_end(TimePoint when) const;

 private:
  std::chrono::nanoseconds interval_;
  bool fast_;
  std::optional<std::chrono::nanoseconds> duration_;
  TimePoint start_{};
  std::uint64_t slot_ = 0;  // of the last slot taken
  bool after_gap_ = false;
};

}  // namespace gm::gmlog
