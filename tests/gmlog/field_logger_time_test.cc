// The logger's run in simulated time: a scripted meter whose exchanges
// take time on a SimulatedClock, which the logger's clocks, its sleeps and
// the link's waits read and move. Times expected are the README's rules
// worked by hand: slots on the grid, missed ones counted as overruns; a
// lost device tried again a second later, then backing off; UTC times
// from the start's wall clock plus monotonic time.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gmlog/field_logger.h"
#include "gmlog/log_reader.h"
#include "tests/support/simulated_clock.h"

namespace gm::gmlog {
namespace {

using std::chrono::milliseconds;
// 2027-01-02T13:00:00Z, 1798894800 s after 1970.
constexpr MonotonicClock::WallTime kWallStart{std::chrono::seconds(1798894800)};

// A meter that answers each MEASURE of channel c with the next of
// values[c] ("+1000.00", "OVERLOAD"), taking `round_trip` of simulated
// time, and echoes set-up commands. `lose_at` (from 1) is the MEASURE at
// which the device goes; it opens again from `back_at` on.
class ScriptedMeter : public MeterLink {
 public:
  explicit ScriptedMeter(SimulatedClock& clock)
      : MeterLink(clock), time_(clock), start_(clock.now()) {}

  std::map<int, std::vector<std::string>> values;
  milliseconds round_trip{20};
  std::map<int, milliseconds> slow;  // MEASURE number -> its round trip
  int lose_at = 0;
  milliseconds back_at{0};            // from the start
  std::vector<std::string> commands;  // every command asked, in order
  std::vector<double> reopen_tries;   // seconds from the start

  std::function<void(int)> on_wait;  // called with the wait's number (from 1)

  void wait_until(MonotonicClock::TimePoint when) override {
    if (on_wait) on_wait(++waits_);
    if (!lost_) time_.sleep_until(when);
  }
  std::optional<OsError> lost() const override {
    if (!lost_) return std::nullopt;
    return OsError{"read sim", 5, ""};
  }
  bool reopen() override {
    reopen_tries.push_back(std::chrono::duration<double>(time_.now() - start_).count());
    if (time_.now() < start_ + back_at) return false;
    lost_ = false;
    return true;
  }
  std::string name() const override { return "sim"; }

 protected:
  ExchangeResult attempt(std::string_view command, bool whole_echo) override {
    commands.emplace_back(command);
    ExchangeResult r;
    r.attempts = 1;
    if (!whole_echo && ++measures_ == lose_at) {
      lost_ = true;
      r.outcome = Outcome::kLost;
      return r;
    }
    milliseconds took = slow.count(measures_) && !whole_echo ? slow[measures_] : round_trip;
    time_.advance(took);
    r.round_trip = took;
    r.outcome = Outcome::kAnswered;
    if (whole_echo) {
      r.reply = std::string(command);
      return r;
    }
    int channel = command[2] - '0';
    std::vector<std::string>& v = values[channel];
    std::string raw = v.empty() ? "+1000.00" : v[next_[channel]++ % v.size()];
    r.reply = std::string(command.substr(0, 3)) + raw;
    return r;
  }
  void drop_stale() override {}
  bool heard_until(MonotonicClock::TimePoint until) override {
    time_.sleep_until(until);
    return false;
  }
  std::chrono::nanoseconds reply_timeout() const override { return milliseconds(100); }

 private:
  SimulatedClock& time_;
  MonotonicClock::TimePoint start_;
  bool lost_ = false;
  int measures_ = 0;
  int waits_ = 0;
  std::map<int, std::size_t> next_;
};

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

// Keeps what the run tells the person, one line of facts each.
class RecordingNotices : public RunNotices {
 public:
  void reading(const ReadingRecord& r) override { readings.push_back(r); }
  void event(const EventRecord& e) override {
    told.push_back("event " + e.utc + " " + e.kind + " " + e.detail);
  }
  void summary(const std::string& text) override { summaries.push_back(text); }
  void set_up_refused(const std::string& device, const std::string& command, int attempts,
                      const std::string& last_reply) override {
    told.push_back("set_up_refused " + device + " " + command + " " + std::to_string(attempts) +
                   " " + last_reply);
  }
  void contact_ended(const std::string& device, bool lost, bool tried_again) override {
    told.push_back("contact_ended " + device + (lost ? " lost" : " silent") +
                   (tried_again ? " tried again" : ""));
  }
  void panel_left_locked(const std::string& device) override {
    told.push_back("panel_left_locked " + device);
  }
  void never_answered(const std::string& device, std::uint64_t count) override {
    told.push_back("never_answered " + device + " " + std::to_string(count));
  }
  void away_at_the_end(const std::string& device, bool lost) override {
    told.push_back("away_at_the_end " + device + (lost ? " lost" : " silent"));
  }
  void write_failed(const OsError& error) override {
    told.push_back("write_failed " + error.context);
  }
  std::vector<std::string> told;
  std::vector<ReadingRecord> readings;
  std::vector<std::string> summaries;
};

struct LoggedRun {
  int status = -1;
  std::vector<Record> records;
  RecordingNotices notices;  // what the person is told

  std::vector<Record> of_type(const char* type) const {
    std::vector<Record> found;
    for (const Record& r : records) {
      if (r["type"] == type) found.push_back(r);
    }
    return found;
  }
  std::vector<double> reading_times() const {
    std::vector<double> t;
    for (const Record& r : of_type("reading")) t.push_back(r["t"].get<double>());
    return t;
  }
};

LoggedRun run_logger(const LogSettings& settings, ScriptedMeter& meter, SimulatedClock& time) {
  KeptRecords file;
  LogOutputs outputs;
  outputs.records = &file;
  LoggedRun run;
  outputs.notices = &run.notices;
  FieldLogger logger(settings, meter, std::move(outputs), time);
  run.status = logger.run();
  ParsedLog log = parse_log(file.text, LogFormat::kJsonl);
  EXPECT_EQ(log.error, "");
  run.records = log.records;
  return run;
}

LogSettings every(milliseconds interval, std::uint64_t count) {
  LogSettings s;
  s.interval = interval;
  s.count = count;
  s.format = LogFormat::kJsonl;
  return s;
}

// Readings every 100 ms taking 20 ms each, but the third takes 250 ms:
// the slots at 300 and 400 ms pass while it is read, and are overruns;
// the next reading is at 500 ms, on the grid.
TEST(FieldLoggerInTime, ASlowReadingCostsTheSlotsItOverruns) {
  SimulatedClock time(kWallStart);
  ScriptedMeter meter(time);
  meter.slow[3] = milliseconds(250);
  LoggedRun run = run_logger(every(milliseconds(100), 5), meter, time);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.reading_times(), (std::vector<double>{0.0, 0.1, 0.2, 0.5, 0.6}));
  Record stop = run.records.back();
  EXPECT_EQ(stop["reason"], "count reached");
  EXPECT_EQ(stop["overruns"], 2);
  EXPECT_EQ(stop["min_interval"], 0.1);
  EXPECT_EQ(stop["max_interval"], 0.3);
  // 4 slots after the first over 0.6 s.
  EXPECT_EQ(stop["achieved_rate"], 6.666667);
  // The start's wall clock plus monotonic time.
  EXPECT_EQ(run.of_type("reading")[3]["utc"], "2027-01-02T13:00:00.500000Z");
  EXPECT_EQ(stop["t"], 0.62);
}

// A duration of 1 s with readings every 300 ms: slots at 0, 0.3, 0.6 and
// 0.9 s; the run ends at 1 s, not at the slot of 1.2 s.
TEST(FieldLoggerInTime, TheDurationEndsTheRunOnTime) {
  SimulatedClock time(kWallStart);
  ScriptedMeter meter(time);
  LogSettings settings = every(milliseconds(300), 0);
  settings.count.reset();
  settings.duration = milliseconds(1000);
  LoggedRun run = run_logger(settings, meter, time);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.reading_times(), (std::vector<double>{0.0, 0.3, 0.6, 0.9}));
  EXPECT_EQ(run.records.back()["reason"], "duration reached");
  EXPECT_EQ(run.records.back()["t"], 1.0);
}

// The wall clock steps 10 s back in the wait after the second reading: one
// clock_step event, and the readings' UTC times go on from the start's,
// in order.
TEST(FieldLoggerInTime, AWallClockStepIsOneEventAndTimesStayInOrder) {
  SimulatedClock time(kWallStart);
  ScriptedMeter meter(time);
  meter.on_wait = [&time](int wait) {
    if (wait == 2) time.step_wall(-std::chrono::seconds(10));
  };
  LoggedRun run = run_logger(every(milliseconds(500), 4), meter, time);
  ASSERT_EQ(run.status, 0);
  std::vector<Record> steps;
  for (const Record& e : run.of_type("event")) {
    if (e["kind"] == "clock_step") steps.push_back(e);
  }
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]["detail"], "wall clock stepped by -10.000 s");
  EXPECT_EQ(steps[0]["utc"], "2027-01-02T13:00:01.000000Z");
  std::vector<std::string> utc;
  for (const Record& r : run.of_type("reading")) utc.push_back(r["utc"]);
  EXPECT_EQ(utc, (std::vector<std::string>{
                     "2027-01-02T13:00:00.000000Z", "2027-01-02T13:00:00.500000Z",
                     "2027-01-02T13:00:01.000000Z", "2027-01-02T13:00:01.500000Z"}));
}

// The device goes at the third reading (0.2 s) and can be opened again
// from 2.5 s on. Tried a second after the loss (1.2 s: not yet), then two
// seconds later (3.2 s): back, the probe answered in 20 ms. One gap from
// 0.2 s to 3.22 s, a resume event, and the schedule goes on from the
// grid's next slot (3.3 s), with no overruns for the gap's slots; the
// slot cut short by the loss is not one of the count.
TEST(FieldLoggerInTime, ALostDeviceIsOneGapAndTheRunResumesOnTheGrid) {
  SimulatedClock time(kWallStart);
  ScriptedMeter meter(time);
  meter.lose_at = 3;
  meter.back_at = milliseconds(2500);
  LoggedRun run = run_logger(every(milliseconds(100), 4), meter, time);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(meter.reopen_tries, (std::vector<double>{1.2, 3.2}));
  EXPECT_EQ(run.reading_times(), (std::vector<double>{0.0, 0.1, 3.3, 3.4}));
  std::vector<Record> gaps = run.of_type("gap");
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0]["t"], 0.2);
  EXPECT_EQ(gaps[0]["end_t"], 3.22);
  EXPECT_EQ(gaps[0]["reason"], "device lost");
  EXPECT_EQ(gaps[0]["utc"], "2027-01-02T13:00:00.200000Z");
  std::vector<Record> events = run.of_type("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "resume");
  EXPECT_EQ(events[0]["detail"], "after device lost");
  EXPECT_EQ(events[0]["t"], 3.22);
  const Record& stop = run.records.back();
  EXPECT_EQ(stop["overruns"], 0);
  EXPECT_EQ(stop["gap_seconds"], 3.02);
  // The readings' numbers go on across the gap.
  EXPECT_EQ(run.of_type("reading")[2]["seq"], 3);
}

// A device that does not come back within --reconnect=5s: tries at 1, 2
// (backing off: 1 s, 2 s, 4 s...) seconds after the loss, and the last at
// the window's end; the run ends 1 with one gap to the end, and the
// person is told once.
TEST(FieldLoggerInTime, ADeviceThatStaysAwayEndsTheRunAtTheWindowsEnd) {
  SimulatedClock time(kWallStart);
  ScriptedMeter meter(time);
  meter.lose_at = 2;
  meter.back_at = std::chrono::hours(1);
  LogSettings settings = every(milliseconds(100), 10);
  settings.reconnect = std::chrono::seconds(5);
  LoggedRun run = run_logger(settings, meter, time);
  EXPECT_EQ(run.status, 1);
  // Lost at 0.1 s: tries at 1.1, 3.1 and 5.1 (the window's end).
  EXPECT_EQ(meter.reopen_tries, (std::vector<double>{1.1, 3.1, 5.1}));
  std::vector<Record> gaps = run.of_type("gap");
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0]["end_t"], 5.1);
  EXPECT_EQ(run.records.back()["reason"], "device lost");
  EXPECT_EQ(run.notices.told, (std::vector<std::string>{"contact_ended sim lost tried again"}));
}

// --limit=1:990:1010:0.5 with --stop-on-alarm: the reading of 1012.5 G
// enters the alarm, the run stops with 3 after it, and the person is
// told of the event and the summary.
TEST(FieldLoggerInTime, AnAlarmStopsTheRunWhenAsked) {
  SimulatedClock time(kWallStart);
  ScriptedMeter meter(time);
  meter.values[1] = {"+1000.00", "+1009.80", "+1012.50", "+1000.00"};
  LogSettings settings = every(milliseconds(100), 10);
  settings.limits = {{1, 990.0, 1010.0, 0.5}};
  settings.stop_on_alarm = true;
  LoggedRun run = run_logger(settings, meter, time);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.records.back()["reason"], "alarm on channel 1");
  EXPECT_EQ(run.of_type("reading").size(), 3u);
  std::vector<Record> events = run.of_type("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "alarm_enter");
  EXPECT_EQ(events[0]["channel"], 1);
  EXPECT_EQ(run.notices.told,
            (std::vector<std::string>{"event 2027-01-02T13:00:00.220000Z "
                                      "alarm_enter 1012.5 outside 990 to 1010 G"}));
  EXPECT_EQ(run.notices.readings.size(), 3u);
  ASSERT_EQ(run.notices.summaries.size(), 1u);
  EXPECT_EQ(run.notices.summaries[0].substr(0, 44), "gmlog: alarm on channel 1 after 3 readings (");
}

// --range=auto starts in range 4 (full scale 3000 G): OVERLOAD takes it
// to 5; a value below 9 % of 30000 G (2700 G) back to 4; each change one
// RA command and one range event naming the reading it followed.
TEST(FieldLoggerInTime, AutoRangeFollowsOverloadAndSmallValues) {
  SimulatedClock time(kWallStart);
  ScriptedMeter meter(time);
  meter.values[1] = {"+1000.00", "OVERLOAD", "+5000.00", "+2000.00", "+1000.00"};
  LogSettings settings = every(milliseconds(100), 5);
  settings.auto_range = true;
  LoggedRun run = run_logger(settings, meter, time);
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> ranges;
  for (const std::string& c : meter.commands) {
    if (c.rfind("RA", 0) == 0) ranges.push_back(c);
  }
  EXPECT_EQ(ranges, (std::vector<std::string>{"RA14", "RA15", "RA14"}));
  std::vector<std::string> details;
  for (const Record& e : run.of_type("event")) details.push_back(e["detail"]);
  EXPECT_EQ(details, (std::vector<std::string>{"4 -> 5 after reading 2 (OVERLOAD)",
                                               "5 -> 4 after reading 4 (below 9 %)"}));
}

}  // namespace
}  // namespace gm::gmlog
