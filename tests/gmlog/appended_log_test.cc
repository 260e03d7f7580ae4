// The --append rules on small logs written by hand: what is continued,
// after which sequence numbers, and what is refused.
#include "gmlog/appended_log.h"

#include <gtest/gtest.h>

#include "gmlog/field_logger.h"
#include "gmlog/log_reader.h"

namespace gm::gmlog {
namespace {

LogSettings jsonl_settings() {
  LogSettings s;
  s.channels = {1, 2};
  s.format = LogFormat::kJsonl;
  s.device = "/dev/ttyUSB0";
  s.line = "9600,8N1";
  return s;
}

// A log of `settings` with readings of channels 1 and 2 (seq 1 to 5;
// channel 1 to 3, channel 2 to 2), a stop record, and `tail` after them.
LoadedLog log_of(const LogSettings& settings, const std::string& tail = "") {
  std::string text = start_record(settings, "2027-01-02T13:00:00.000000Z").dump() + "\n";
  const int channels[] = {1, 2, 1, 2, 1};
  int channel_seq[3] = {0, 0, 0};
  for (int seq = 1; seq <= 5; ++seq) {
    int c = channels[seq - 1];
    text += R"({"type":"reading","seq":)" + std::to_string(seq) + R"(,"channel":)" +
            std::to_string(c) + R"(,"channel_seq":)" + std::to_string(++channel_seq[c]) +
            R"(,"utc":"2027-01-02T13:00:00.000000Z","t":0.0,"round_trip":0.02,"raw":"+1000.00",)"
            R"("value":1000.0,"unit":"G","status":"ok"})"
            "\n";
  }
  text += R"({"type":"stop","utc":"2027-01-02T13:00:05.000000Z","t":5.0,"reason":"count reached"})"
          "\n" +
          tail;
  LoadedLog log;
  log.format = LogFormat::kJsonl;
  log.parsed = parse_log(text, LogFormat::kJsonl);
  return log;
}

TEST(AppendedLog, GoesOnAfterTheLastReadingOfEachChannel) {
  LogSettings settings = jsonl_settings();
  LoadedLog log = log_of(settings);
  ASSERT_EQ(log.parsed.error, "");
  AppendedLog a = appended_log(log, settings);
  ASSERT_EQ(a.verdict, AppendVerdict::kContinue);
  EXPECT_EQ(a.last_seq, 5u);
  EXPECT_EQ(a.last_channel_seq, (std::vector<std::uint64_t>{0, 3, 2, 0}));
  EXPECT_EQ(a.start["device"], "/dev/ttyUSB0");
  EXPECT_FALSE(a.cut_tail);
}

// A line cut by a kill: the log goes on from its last whole line, the
// cut one to be cut away.
TEST(AppendedLog, ALineCutByAKillIsToBeCutAway) {
  LogSettings settings = jsonl_settings();
  LoadedLog whole = log_of(settings);
  LoadedLog cut = log_of(settings, R"({"type":"reading","seq":6,"chan)");
  AppendedLog a = appended_log(cut, settings);
  ASSERT_EQ(a.verdict, AppendVerdict::kContinue);
  EXPECT_TRUE(a.cut_tail);
  EXPECT_EQ(a.whole_length, whole.parsed.whole_length);
  EXPECT_EQ(a.last_seq, 5u);
}

TEST(AppendedLog, WhatIsNotContinued) {
  LogSettings settings = jsonl_settings();
  LoadedLog empty;
  empty.empty = true;
  EXPECT_EQ(appended_log(empty, settings).verdict, AppendVerdict::kNewLog);

  LoadedLog broken;
  broken.error = "log.jsonl:3: not a record";
  broken.exit_status = 65;
  EXPECT_EQ(appended_log(broken, settings).verdict, AppendVerdict::kUnreadable);

  LogSettings csv = settings;
  csv.format = LogFormat::kCsv;
  EXPECT_EQ(appended_log(log_of(settings), csv).verdict, AppendVerdict::kOtherForm);

  // Each of the settings a log must share; the count, the duration or
  // the command line may differ.
  auto with = [&](auto change) {
    LogSettings other = settings;
    change(other);
    return appended_log(log_of(settings), other).verdict;
  };
  EXPECT_EQ(with([](LogSettings& s) { s.device = "/dev/ttyUSB1"; }), AppendVerdict::kOtherSettings);
  EXPECT_EQ(with([](LogSettings& s) { s.line = "4800,8N1"; }), AppendVerdict::kOtherSettings);
  EXPECT_EQ(with([](LogSettings& s) { s.channels = {1}; }), AppendVerdict::kOtherSettings);
  EXPECT_EQ(with([](LogSettings& s) { s.interval = std::chrono::seconds(2); }),
            AppendVerdict::kOtherSettings);
  EXPECT_EQ(with([](LogSettings& s) { s.unit = Unit::kMillitesla; }),
            AppendVerdict::kOtherSettings);
  EXPECT_EQ(with([](LogSettings& s) {
              s.count = 7;
              s.duration = std::chrono::hours(1);
              s.command_line = "gmlog --append";
            }),
            AppendVerdict::kContinue);

  // A log with no start record.
  LoadedLog headless = log_of(settings);
  headless.parsed.records.erase(headless.parsed.records.begin());
  EXPECT_EQ(appended_log(headless, settings).verdict, AppendVerdict::kOtherSettings);
}

}  // namespace
}  // namespace gm::gmlog
