// The logger's run against the in-process meter, in simulated time where
// the run is about time (the schedule, a step of the wall clock).
#include "gmlog/field_logger.h"

#include <gtest/gtest.h>

#include <atomic>

#include "gmlog/live_display.h"
#include "gmlog/log_reader.h"
#include "hosts/host_clock.h"
#include "meter/sim_line.h"
#include "platform/interrupts.h"
#include "tests/support/simulated_clock.h"

namespace gm::gmlog {
namespace {

// Keeps what is appended, as a file would.
class KeptRecords : public RecordFile {
 public:
  std::optional<OsError> append(std::string_view bytes) override {
    text += bytes;
    return std::nullopt;
  }
  std::optional<OsError> sync() override { return std::nullopt; }
  std::string name() const override { return "kept"; }
  std::string text;
};

// The simulated clock, its wall clock stepped 10 s back at its fourth
// reading and from then on.
class WallStepClock : public MonotonicClock {
 public:
  TimePoint now() override { return time.now(); }
  WallTime wall_now() override {
    if (++wall_reads == 4) time.step_wall(-std::chrono::seconds(10));
    return time.wall_now();
  }
  void sleep_until(TimePoint deadline) override { time.sleep_until(deadline); }
  void wait_until(TimePoint deadline, WaitEvent& event) override {
    time.wait_until(deadline, event);
  }
  SimulatedClock time;
  int wall_reads = 0;
};

TEST(FieldLogger, AStepOfTheWallClockIsOneEventAndTimesStayInOrder) {
  NoTrace trace;
  WallStepClock clock;
  SerialMeterLink link(meter::make_sim_line(clock, meter::builtin_sample_instrument()),
                       LineFormat{}, std::chrono::milliseconds(100),
                       std::chrono::microseconds(1042), trace, clock);
  LogSettings settings;
  settings.interval = std::chrono::seconds(1);
  settings.count = 6;
  settings.format = LogFormat::kJsonl;
  KeptRecords file;
  LogOutputs outputs;
  outputs.records = &file;
  FieldLogger logger(settings, link, std::move(outputs), clock);
  ASSERT_EQ(logger.run(), 0);

  ParsedLog log = parse_log(file.text, LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  std::vector<std::string> steps;
  std::string last_utc;
  for (const Record& r : log.records) {
    if (r["type"] == "event" && r["kind"] == "clock_step") steps.push_back(r["detail"]);
    if (r["type"] == "reading") {
      EXPECT_GT(r["utc"].get<std::string>(), last_utc);
      last_utc = r["utc"].get<std::string>();
    }
  }
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0], "wall clock stepped by -10.000 s");
}

// A schedule of 100 slots a second apart, in simulated time: each reading
// is taken exactly a second after the one before it, however long the
// exchange takes (no drift, no overrun), and the run takes 99 s of the
// clock's time, not of the test's.
TEST(FieldLogger, ReadingsKeepTheirSlotsASecondApart) {
  NoTrace trace;
  SimulatedClock clock;
  // Characters at the line's rate: each exchange takes the clock's time.
  meter::Instrument paced = meter::builtin_sample_instrument();
  paced.pace = true;
  SerialMeterLink link(meter::make_sim_line(clock, paced), LineFormat{},
                       std::chrono::milliseconds(100), std::chrono::microseconds(1042), trace,
                       clock);
  LogSettings settings;
  settings.interval = std::chrono::seconds(1);
  settings.count = 100;
  settings.format = LogFormat::kJsonl;
  KeptRecords file;
  LogOutputs outputs;
  outputs.records = &file;
  const MonotonicClock::TimePoint start = clock.now();
  FieldLogger logger(settings, link, std::move(outputs), clock);
  ASSERT_EQ(logger.run(), 0);

  ParsedLog log = parse_log(file.text, LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  std::vector<double> times;
  for (const Record& r : log.records) {
    if (r["type"] != "reading") continue;
    times.push_back(r["t"].get<double>());
    // The wait for the reply ends when it has come, not at the 100 ms
    // time-out: a dozen characters each way at 9600 baud.
    EXPECT_GT(r["round_trip"].get<double>(), 0.0);
    EXPECT_LT(r["round_trip"].get<double>(), 0.1);
  }
  ASSERT_EQ(times.size(), 100u);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_NEAR(times[i] - times[0], static_cast<double>(i), 1e-6) << "reading " << i;
  }
  const Record& stop = log.records.back();
  ASSERT_EQ(stop["type"], "stop");
  EXPECT_EQ(stop["readings"], 100);
  EXPECT_EQ(stop["overruns"], 0);
  EXPECT_GE(clock.now() - start, std::chrono::seconds(99));
  EXPECT_LT(clock.now() - start, std::chrono::seconds(100));
}

// A terminal that takes every frame and has no key, until it hangs up
// once `polls_before_hang_up` polls of the keyboard have passed.
class ClosingTerminal : public ConsoleDevice {
 public:
  explicit ClosingTerminal(int polls_before_hang_up) : polls_left_(polls_before_hang_up) {}
  void write(std::string_view) override {}
  bool is_terminal() const override { return true; }
  bool utf8() const override { return true; }
  ScreenSize size() const override { return {}; }
  bool key_waiting() override {
    if (polls_left_ > 0) --polls_left_;
    return false;
  }
  int read_key() override { return 0x0D; }
  bool keys_ended() const override { return polls_left_ == 0; }
  bool hung_up() const override { return polls_left_ == 0; }
  void bell() override {}

 private:
  std::atomic<int> polls_left_;
};

TEST(FieldLogger, AClosedTerminalEndsTheRunUnlessToldToOutliveIt) {
  // Readings every 20 ms, the terminal gone after a few polls of its keys
  // (one per slot at least): the run ends as a SIGHUP ends it, its stop
  // record written; with no_hangup it reads on to its count.
  for (bool no_hangup : {false, true}) {
    SCOPED_TRACE(no_hangup ? "no_hangup" : "by default");
    NoTrace trace;
    SerialMeterLink link(meter::make_sim_line(host_clock(), meter::builtin_sample_instrument()),
                         LineFormat{}, std::chrono::milliseconds(100),
                         std::chrono::microseconds(1042), trace, host_clock());
    LogSettings settings;
    settings.interval = std::chrono::milliseconds(20);
    settings.count = 30;
    settings.no_hangup = no_hangup;
    settings.format = LogFormat::kJsonl;
    ClosingTerminal terminal(5);
    LiveDisplay display(terminal, {1}, "header", "field.csv", "G", "as set", "as set",
                        host_clock());
    KeptRecords file;
    LogOutputs outputs;
    outputs.records = &file;
    outputs.display = &display;
    FieldLogger logger(settings, link, std::move(outputs), host_clock());
    int status = logger.run();

    ParsedLog log = parse_log(file.text, LogFormat::kJsonl);
    ASSERT_EQ(log.error, "");
    const Record& stop = log.records.back();
    ASSERT_EQ(stop["type"], "stop");
    if (no_hangup) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(stop["reason"], "count reached");
      EXPECT_EQ(stop["readings"], 30);
    } else {
      EXPECT_EQ(status, 129);
      EXPECT_EQ(stop["reason"], "interrupted (SIGHUP)");
      EXPECT_LT(stop["readings"].get<int>(), 30);
    }
    EXPECT_EQ(pending_interrupt(), 0);  // the ending is the logger's own, no raised flag
  }
}

}  // namespace
}  // namespace gm::gmlog
