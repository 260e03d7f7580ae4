// The logger's run against the in-process meter, with the wall clock in
// the test's hand.
#include "gmlog/field_logger.h"

#include <gtest/gtest.h>

#include <atomic>

#include "gmlog/live_display.h"
#include "gmlog/log_reader.h"
#include "hosts/host_clock.h"
#include "meter/sim_line.h"
#include "platform/interrupts.h"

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

TEST(FieldLogger, AStepOfTheWallClockIsOneEventAndTimesStayInOrder) {
  NoTrace trace;
  SerialMeterLink link(meter::make_sim_line(host_clock(), meter::builtin_sample_instrument()),
                       LineFormat{}, std::chrono::milliseconds(100),
                       std::chrono::microseconds(1042), trace);
  LogSettings settings;
  settings.fast = true;
  settings.count = 6;
  settings.format = LogFormat::kJsonl;
  KeptRecords file;
  LogOutputs outputs;
  outputs.records = &file;
  outputs.messages = std::tmpfile();
  // The wall clock jumps 10 s back from its fourth reading on.
  int calls = 0;
  outputs.wall_clock = [&calls] {
    auto now = std::chrono::system_clock::now();
    return ++calls >= 4 ? now - std::chrono::seconds(10) : now;
  };
  FieldLogger logger(settings, link, std::move(outputs));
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
  EXPECT_EQ(steps[0].rfind("wall clock stepped by -10.0", 0), 0u) << steps[0];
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
                         std::chrono::microseconds(1042), trace);
    LogSettings settings;
    settings.interval = std::chrono::milliseconds(20);
    settings.count = 30;
    settings.no_hangup = no_hangup;
    settings.format = LogFormat::kJsonl;
    ClosingTerminal terminal(5);
    LiveDisplay display(terminal, {1}, "header", "G", "as set", "as set");
    KeptRecords file;
    LogOutputs outputs;
    outputs.records = &file;
    outputs.messages = std::tmpfile();
    outputs.display = &display;
    outputs.sleep = [](std::chrono::nanoseconds d) { sleep_unless_interrupted(d); };
    FieldLogger logger(settings, link, std::move(outputs));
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
