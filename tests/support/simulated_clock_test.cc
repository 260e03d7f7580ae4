// The simulated clock: time moves only when the test or a sleep moves it,
// whichever thread sleeps, and an interrupt or a wake ends a wait.
#include "tests/support/simulated_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

#include "platform/interrupts.h"
#include "tests/support/pending_interrupt.h"

namespace gm {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// An event that never comes by itself, counting the clock's looks.
class QuietEvent : public WaitEvent {
 public:
  bool block_for(std::chrono::nanoseconds) override {
    ++looks;
    return false;
  }
  std::atomic<int> looks{0};
};

TEST(SimulatedClock, ASleepJumpsToItsDeadlineAndCarriesTheWallClock) {
  SimulatedClock clock;
  const auto start = clock.now();
  clock.sleep_for(hours(10));
  EXPECT_EQ(clock.now() - start, hours(10));
  EXPECT_EQ(clock.wall_now() - SimulatedClock::kDefaultWallStart, hours(10));

  // A deadline already past moves nothing; neither does a step of the wall clock.
  clock.sleep_until(start);
  clock.step_wall(-seconds(3600));
  EXPECT_EQ(clock.now() - start, hours(10));
  EXPECT_EQ(clock.wall_now() - SimulatedClock::kDefaultWallStart, hours(9));
}

TEST(SimulatedClock, TimeWaitsForABusyParticipantThenWakesSleepersInDeadlineOrder) {
  SimulatedClock clock;
  const auto start = clock.now();
  MonotonicClock::TimePoint seen_while_busy{};
  MonotonicClock::TimePoint display_woke{};
  // Registered before the thread starts, as a display thread is before the
  // first slot, and given up when the thread ends.
  std::optional<SimulatedClock::Participant> display_takes_part(std::in_place, clock);
  std::thread display([&] {
    // Busy in real time while the test thread sleeps: time must hold still.
    std::this_thread::sleep_for(milliseconds(50));
    seen_while_busy = clock.now();
    clock.sleep_until(start + seconds(3));
    display_woke = clock.now();
    display_takes_part.reset();
  });
  clock.sleep_until(start + seconds(5));
  const auto main_woke = clock.now();
  display.join();
  EXPECT_EQ(seen_while_busy, start);
  EXPECT_EQ(display_woke - start, seconds(3));
  EXPECT_EQ(main_woke - start, seconds(5));
}

TEST(SimulatedClock, AdvanceWakesASleeperOnceItsDeadlineHasCome) {
  SimulatedClock clock;
  const auto start = clock.now();
  std::atomic<bool> woke{false};
  SimulatedClock::Participant sleeper_takes_part(clock);
  std::thread sleeper([&] {
    clock.sleep_until(start + seconds(2));
    woke = true;
  });
  clock.advance(seconds(1));
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_FALSE(woke);
  clock.advance(seconds(1));
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.now() - start, seconds(2));
}

TEST(SimulatedClock, AnInterruptEndsASleepWithoutMovingTime) {
  testing::InterruptFlagReset reset;
  SimulatedClock clock;
  const auto start = clock.now();
  {
    // The raising thread takes part, so the sleep cannot end by a jump.
    SimulatedClock::Participant raiser_takes_part(clock);
    std::thread raiser([] {
      std::this_thread::sleep_for(milliseconds(30));
      set_interrupt(SIGTERM);
    });
    clock.sleep_for(hours(1));
    raiser.join();
  }
  EXPECT_EQ(clock.now(), start);
  // Already pending: the next sleep does not start.
  clock.sleep_for(hours(1));
  EXPECT_EQ(clock.now(), start);
}

TEST(SimulatedClock, AWaitForAnEventEndsOnWakeOrAtItsDeadline) {
  SimulatedClock clock;
  const auto start = clock.now();
  QuietEvent event;
  {
    SimulatedClock::Participant producer_takes_part(clock);
    std::thread producer([&] {
      std::this_thread::sleep_for(milliseconds(30));
      clock.wake();
    });
    clock.wait_until(start + seconds(1), event);
    producer.join();
  }
  EXPECT_EQ(clock.now(), start);
  EXPECT_GE(event.looks, 1);

  clock.wait_until(start + seconds(1), event);
  EXPECT_EQ(clock.now() - start, seconds(1));
}

// An event whose source sleeps on the same clock until it comes, as the
// simulated meter's line does: the wait ends when it is due, 30 ms on.
TEST(SimulatedClock, AWaitForAnEventThatSleepsOnTheClockEndsWhenItIsDue) {
  SimulatedClock clock;
  class DueIn30Ms : public WaitEvent {
   public:
    explicit DueIn30Ms(SimulatedClock& clock)
        : clock_(clock), due_(clock.now() + milliseconds(30)) {}
    bool block_for(std::chrono::nanoseconds timeout) override {
      clock_.sleep_until(std::min(clock_.now() + timeout, due_));
      return false;  // as a line: the caller reads what came
    }

   private:
    SimulatedClock& clock_;
    MonotonicClock::TimePoint due_;
  } event(clock);
  const auto start = clock.now();
  clock.wait_until(start + seconds(1), event);
  EXPECT_EQ(clock.now() - start, milliseconds(30));
}

}  // namespace
}  // namespace gm
