/*
 * Gives out the due times of a run's slots by counting slots from a fixed start, so delays never
 * add up. start() comes before next(), whose calls each move the slot count on.
 */
#include "gmlog/schedule.h"

#include <algorithm>

namespace gm::gmlog {

Schedule::Schedule(std::chrono::nanoseconds interval, bool fast,
                   std::optional<std::chrono::nanoseconds> duration)
    : interval_(interval), fast_(fast), duration_(duration) {}

void Schedule::start(TimePoint at) {
  start_ = at;
  slot_ = 0;
  after_gap_ = false;
}

Schedule::Next Schedule::next(TimePoint now) {
  if (fast_) return {no_later_than_the_end(now), 0};
  Next next;
  // With a 10 ms interval, slot 3 asked for at 47 ms is 17 ms late: 17 / 10 + 1 = 2 overruns, so
  // slot 5 is next, at 50 ms.
  ++slot_;
  if (after_gap_) {
    after_gap_ = false;
    slot_ = static_cast<std::uint64_t>((now - start_) / interval_) + 1;
  } else if (now > start_ + slot_ * interval_) {
    // Slots whose time has passed are counted, not shifted.
    auto late = now - (start_ + slot_ * interval_);
    next.overruns = static_cast<std::uint64_t>(late / interval_) + 1;
    slot_ += next.overruns;
  }
  next.due = no_later_than_the_end(start_ + slot_ * interval_);
  return next;
}

bool Schedule::ended(TimePoint now) const { return duration_ && now - start_ >= *duration_; }

Schedule::TimePoint Schedule::no_later_than_the_end(TimePoint when) const {
  if (!duration_) return when;
  return std::min(when, start_ + *duration_);
}

}  // namespace gm::gmlog
