// Slots at start + k x interval (the README: slots missed are counted as
// overruns, never shifted; after a gap the schedule starts again), times
// written in milliseconds from the start by hand.
#include "gmlog/schedule.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

using std::chrono::milliseconds;
const Schedule::TimePoint kStart = Schedule::TimePoint{} + std::chrono::hours(5);

milliseconds at(Schedule::TimePoint t) {
  return std::chrono::duration_cast<milliseconds>(t - kStart);
}

// Each step: when the slot just taken was done; the next slot due and
// the slots skipped on the way, for readings every 100 ms.
TEST(Schedule, SlotsStayOnTheGridAndMissedOnesAreOverruns) {
  Schedule schedule(milliseconds(100), false, std::nullopt);
  schedule.start(kStart);
  const struct {
    int done;  // ms from the start
    int due;
    std::uint64_t overruns;
  } steps[] = {
      {30, 100, 0},   // a reading of 30 ms: the next at 100, not 130
      {150, 200, 0},  //
      {301, 400, 1},  // 300 passed while reading: skipped, not shifted to 301
      {720, 800, 3},  // 500, 600 and 700 passed
      {900, 900, 0},  // done on the dot of the next: not late
      {950, 1000, 0},
  };
  for (const auto& step : steps) {
    Schedule::Next next = schedule.next(kStart + milliseconds(step.done));
    EXPECT_EQ(at(next.due), milliseconds(step.due)) << "done at " << step.done;
    EXPECT_EQ(next.overruns, step.overruns) << "done at " << step.done;
  }
}

// A gap from 100 ms to 1234 ms: the slots in it are the gap's. After it
// the next slot is the grid's next one, 1300, with no overrun.
TEST(Schedule, AfterAGapTheGridGoesOnWithoutOverruns) {
  Schedule schedule(milliseconds(100), false, std::nullopt);
  schedule.start(kStart);
  EXPECT_EQ(at(schedule.next(kStart + milliseconds(30)).due), milliseconds(100));
  schedule.after_gap();
  Schedule::Next next = schedule.next(kStart + milliseconds(1250));
  EXPECT_EQ(at(next.due), milliseconds(1300));
  EXPECT_EQ(next.overruns, 0u);
  next = schedule.next(kStart + milliseconds(1330));  // and on as before
  EXPECT_EQ(at(next.due), milliseconds(1400));
  EXPECT_EQ(next.overruns, 0u);
}

// Nothing is due after the duration's end, fast or not.
TEST(Schedule, TheDurationsEndIsTheLastTimeDue) {
  Schedule schedule(milliseconds(100), false, milliseconds(250));
  schedule.start(kStart);
  EXPECT_EQ(at(schedule.next(kStart + milliseconds(30)).due), milliseconds(100));
  EXPECT_EQ(at(schedule.next(kStart + milliseconds(130)).due), milliseconds(200));
  EXPECT_EQ(at(schedule.next(kStart + milliseconds(230)).due), milliseconds(250));
  EXPECT_FALSE(schedule.ended(kStart + milliseconds(249)));
  EXPECT_TRUE(schedule.ended(kStart + milliseconds(250)));

  Schedule fast(milliseconds(100), true, milliseconds(1000));
  fast.start(kStart);
  EXPECT_TRUE(fast.back_to_back());
  Schedule::Next next = fast.next(kStart + milliseconds(400));
  EXPECT_EQ(at(next.due), milliseconds(400));
  EXPECT_EQ(next.overruns, 0u);
  EXPECT_EQ(at(fast.next(kStart + milliseconds(1200)).due), milliseconds(1000));
}

}  // namespace
}  // namespace gm::gmlog
