// gmlog end to end: the built program against gmsim on a pseudo-terminal
// and against the in-process meter, read back through its own log forms.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gmlog/log_reader.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

using gmlog::LogFormat;
using gmlog::ParsedLog;
using gmlog::Record;

std::string gmlog_bin() { return built_program("gmlog"); }

// Three channels with known fields: 1000 G +- 0.5, -250 G +- 0.2, 20 G flat.
const char kThreeFields[] = R"(model = "SERIES-7400"
seed = 3
[[channel]]
field = { constant = 1000.0, noise = 0.5 }
[channel.probe]
[[channel]]
field = { constant = -250.0, noise = 0.2 }
[channel.probe]
[[channel]]
field = { constant = 20.0 }
[channel.probe]
)";

// The same behind a poor line: replies with a stray character ahead, a
// character short or long, lost, or late beyond the logger's time-out.
const char kFaults[] = R"(
[[faults.reply]]
kind = "stray"
rate = 0.04
[[faults.reply]]
kind = "short"
rate = 0.04
[[faults.reply]]
kind = "long"
rate = 0.04
[[faults.reply]]
kind = "drop"
rate = 0.04
[[faults.reply]]
kind = "slow"
command = "ME"
delay_ms = 400
rate = 0.03
)";

// Ends a started child that a failed assertion left running (SIGKILL,
// then reaped); a child already waited for is forgotten by done().
class Running {
 public:
  explicit Running(pid_t pid) : pid_(pid) {}
  ~Running() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_child(pid_);
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  // Waits for it to end: its status.
  int wait() {
    int status = wait_child(pid_);
    pid_ = -1;
    return status;
  }
  // Waits up to `limit` for it to end: its status, or nullopt if it still
  // runs (the destructor then kills it).
  std::optional<int> wait_at_most(std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

ParsedLog read_log(const std::string& path, LogFormat format) {
  return gmlog::parse_log(read_file(path), format);
}

std::vector<Record> of_type(const std::vector<Record>& records, const std::string& type) {
  std::vector<Record> chosen;
  for (const Record& r : records) {
    if (r["type"] == type) chosen.push_back(r);
  }
  return chosen;
}

// Sequence numbers run 1, 2, 3 ... over all readings and per channel.
void expect_whole_sequence(const std::vector<Record>& readings) {
  std::vector<std::uint64_t> next(4, 1);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Record& r = readings[i];
    ASSERT_EQ(r["seq"].get<std::uint64_t>(), i + 1) << r.dump();
    int channel = r["channel"].get<int>();
    ASSERT_EQ(r["channel_seq"].get<std::uint64_t>(), next[channel]++) << r.dump();
  }
}

TEST(GmlogRun, OnAPoorLineEveryReadingIsTheFieldOrMarkedFailed) {
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", std::string(kThreeFields) + kFaults);
  std::string meter_log = dir.path("gmsim.jsonl");
  GmsimServer sim({meter, "--log=" + meter_log});
  ChildResult r = run_child({gmlog_bin(), "--device=" + sim.where(), "--channels=1,2,3", "--fast",
                             "--count=60", "--output=" + dir.path("field.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  ParsedLog log = read_log(dir.path("field.jsonl"), LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  ASSERT_FALSE(log.cut_last_line);
  std::vector<Record> readings = of_type(log.records, "reading");
  ASSERT_EQ(readings.size(), 180u);
  expect_whole_sequence(readings);

  // Each value within its field's noise (and the shown rounding), from the
  // description above; everything else marked failed, never a number.
  const double field[] = {0, 1000.0, -250.0, 20.0};
  const double noise[] = {0, 0.5, 0.2, 0.0};
  int failed = 0;
  for (const Record& reading : readings) {
    int c = reading["channel"].get<int>();
    if (reading["status"] == "failed") {
      EXPECT_TRUE(reading["value"].is_null());
      ++failed;
      continue;
    }
    ASSERT_EQ(reading["status"], "ok") << reading.dump();
    EXPECT_LE(std::fabs(reading["value"].get<double>() - field[c]), noise[c] + 0.0051)
        << reading.dump();
  }

  // Each reading taken is one answer of the meter's own log, in order, and
  // none is taken twice.
  std::vector<TracedExchange> exchanges = read_trace(meter_log);
  EXPECT_GT(exchanges.size(), readings.size());  // the faults did hit: readings asked again
  std::size_t next = 0;
  for (const Record& reading : readings) {
    if (reading["status"] != "ok") continue;
    std::string command = "ME" + std::to_string(reading["channel"].get<int>()) + "00000000";
    std::string reply = command.substr(0, 3) + reading["raw"].get<std::string>() + "\r";
    while (next < exchanges.size() &&
           !(exchanges[next].sent == command && exchanges[next].reply == reply))
      ++next;
    ASSERT_LT(next, exchanges.size()) << "not answered by the meter: " << reading.dump();
    ++next;
  }
  const Record& stop = log.records.back();
  EXPECT_EQ(stop["type"], "stop");
  EXPECT_EQ(stop["readings"], 180);
  EXPECT_EQ(stop["failed"], failed);
  EXPECT_EQ(stop["exit_status"], 0);
}

TEST(GmlogRun, OverTheBusThroughAControllerOnTcp) {
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", std::string(kThreeFields) + R"(
[[faults.reply]]
kind = "short"
rate = 0.05
[[faults.reply]]
kind = "drop"
rate = 0.05
)");
  GmsimServer sim({meter, "--gpib", "--tcp=0", "--print-port"});
  ChildResult r =
      run_child({gmlog_bin(), "--gpib=prologix:tcp:127.0.0.1:" + sim.where(), "--channels=1,3",
                 "--fast", "--count=30", "--output=" + dir.path("field.tsv")});
  ASSERT_EQ(r.status, 0) << r.err;
  ParsedLog log = read_log(dir.path("field.tsv"), LogFormat::kTsv);
  ASSERT_EQ(log.error, "");
  std::vector<Record> readings = of_type(log.records, "reading");
  ASSERT_EQ(readings.size(), 60u);
  expect_whole_sequence(readings);
  int failed = 0;
  for (const Record& reading : readings) {
    if (reading["status"] == "failed") {
      ++failed;
      continue;
    }
    double expected = reading["channel"] == 1 ? 1000.0 : 20.0;
    double noise = reading["channel"] == 1 ? 0.5 : 0.0;
    EXPECT_LE(std::fabs(reading["value"].get<double>() - expected), noise + 0.0051)
        << reading.dump();
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(log.records.front()["device"], "prologix:tcp:127.0.0.1:" + sim.where());
}

TEST(GmlogRun, SignalsFinishTheExchangeWriteTheStopAndUnlock) {
  const struct {
    int signal_number;
    int status;
    const char* reason;
  } cases[] = {
      {SIGINT, 130, "interrupted (SIGINT)"},
      {SIGTERM, 143, "interrupted (SIGTERM)"},
      {SIGHUP, 129, "interrupted (SIGHUP)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir("gmlog-e2e");
    std::string meter = dir.write("meter.toml", kThreeFields);
    std::string meter_log = dir.path("gmsim.jsonl");
    GmsimServer sim({meter, "--log=" + meter_log});
    std::string output = dir.path("field.csv");
    Running child(start_child({gmlog_bin(), "--device=" + sim.where(), "--interval=0.02", "--lock",
                               "--range=5", "--output=" + output},
                              {}));
    pid_t pid = child.pid();
    ASSERT_TRUE(wait_for_trace_lines(meter_log, 12));
    kill(pid, c.signal_number);
    EXPECT_EQ(child.wait(), c.status);
    ParsedLog log = read_log(output, LogFormat::kCsv);
    ASSERT_EQ(log.error, "");
    ASSERT_FALSE(log.cut_last_line);
    const Record& stop = log.records.back();
    EXPECT_EQ(stop["type"], "stop");
    EXPECT_EQ(stop["reason"], c.reason);
    EXPECT_EQ(stop["exit_status"], c.status);
    expect_whole_sequence(of_type(log.records, "reading"));
    // The set-up first (lock, then the range), the panel unlocked last.
    std::vector<std::string> commands = traced_commands(meter_log);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "LO2");
    EXPECT_EQ(commands[1], "RA15");
    EXPECT_EQ(commands.back(), "LO1");
  }
}

TEST(GmlogRun, ASecondCtrlCEndsAtOnceWithWhatIsWrittenKept) {
  // Every reading's reply and the unlock's come 200 ms late (within the
  // time-out), readings back to back: the orderly end after a first Ctrl-C
  // takes at least the 200 ms of the unlock before its stop record, and a
  // second Ctrl-C 20 ms behind the first ends the run before that.
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", std::string(kThreeFields) + R"(
[[faults.reply]]
kind = "slow"
command = "ME"
delay_ms = 200
rate = 1.0
[[faults.reply]]
kind = "slow"
command = "LO"
delay_ms = 200
rate = 1.0
)");
  std::string meter_log = dir.path("gmsim.jsonl");
  GmsimServer sim({meter, "--log=" + meter_log});
  std::string output = dir.path("field.csv");
  Running child(start_child(
      {gmlog_bin(), "--device=" + sim.where(), "--fast", "--lock", "--output=" + output}, {}));
  ASSERT_TRUE(wait_for_trace_lines(meter_log, 8));
  kill(child.pid(), SIGINT);
  // Apart, so that the kernel does not merge the two into one signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(child.pid(), SIGINT);
  EXPECT_EQ(child.wait(), 130);
  ParsedLog log = read_log(output, LogFormat::kCsv);
  ASSERT_EQ(log.error, "");
  ASSERT_FALSE(log.cut_last_line);
  std::vector<Record> readings = of_type(log.records, "reading");
  EXPECT_GE(readings.size(), 4u);
  expect_whole_sequence(readings);
  EXPECT_NE(log.records.back()["type"], "stop");  // ended at once, not in order
}

TEST(GmlogRun, SigkillAtAnyMomentLeavesEveryRecordWhole) {
  // A few hundred kills at random moments of short runs against the
  // in-process meter, in every form: nothing partial, and the readings
  // agree with what the meter answered (the one in flight may be lost).
  TempDir dir("gmlog-kill");
  std::string meter = dir.write("meter.toml", kThreeFields);
  std::mt19937 random(20270102);
  const LogFormat formats[] = {LogFormat::kCsv, LogFormat::kTsv, LogFormat::kJsonl,
                               LogFormat::kInflux};
  const int kRuns = 300;
  for (int run = 0; run < kRuns; ++run) {
    LogFormat format = formats[run % 4];
    std::string output = dir.path("kill." + std::string(gmlog::format_name(format)));
    std::string meter_log = dir.path("meter.jsonl");
    unlink(output.c_str());
    unlink(meter_log.c_str());
    ChildSetup setup;
    setup.environment = {{"GM_SIM_LOG", meter_log}};
    Running child(start_child(
        {gmlog_bin(), "--sim=" + meter, "--channels=1,2", "--fast", "--output=" + output}, setup));
    pid_t pid = child.pid();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    kill(pid, SIGKILL);
    ASSERT_EQ(child.wait(), 128 + SIGKILL);
    SCOPED_TRACE("run " + std::to_string(run) + " " + read_file(output).substr(0, 200));
    // The meter's own log may itself end in a cut line: whole lines only.
    std::size_t answered = 0;
    for (const std::string& line : text_lines(read_file(meter_log))) {
      answered += line.find("\"sent\":\"ME") != std::string::npos && line.ends_with("}");
    }
    // Killed before the start record: no log yet, and no reading lost.
    if (read_file(output).empty()) {
      EXPECT_LE(answered, 1u);
      continue;
    }
    ParsedLog log = read_log(output, format);
    ASSERT_EQ(log.error, "");
    // A kill where a padded write crosses a page can leave the start of
    // the padding without its line end (blanks, or "#" and blanks), never
    // a part of a record.
    if (log.cut_last_line) {
      std::string tail = read_file(output).substr(log.whole_length);
      std::size_t body = tail.starts_with('#') ? 1 : 0;
      EXPECT_EQ(tail.find_first_not_of(' ', body), std::string::npos) << "tail \"" << tail << "\"";
    }
    std::vector<Record> readings = of_type(log.records, "reading");
    expect_whole_sequence(readings);
    EXPECT_TRUE(readings.size() == answered || readings.size() + 1 == answered)
        << readings.size() << " readings, " << answered << " answers";
  }
}

// Waits up to 20 s until the log at `path` holds a record for which
// `wanted` holds.
template <typename Wanted>
bool wait_for_record(const std::string& path, LogFormat format, Wanted wanted) {
  for (int i = 0; i < 400; ++i) {
    for (const Record& r : read_log(path, format).records) {
      if (wanted(r)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(GmlogRun, ADeviceLostAndBackIsOneGapAndOneResume) {
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", kThreeFields);
  std::string link = dir.path("meter-link");
  std::string output = dir.path("field.jsonl");
  auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{meter, "--link=" + link});
  Running child(start_child({gmlog_bin(), "--device=" + link, "--interval=0.05", "--range=5",
                             "--reconnect=30", "--output=" + output},
                            {}));
  pid_t pid = child.pid();
  auto has_reading = [](std::uint64_t seq) {
    return [seq](const Record& r) { return r["type"] == "reading" && r["seq"] == seq; };
  };
  ASSERT_TRUE(wait_for_record(output, LogFormat::kJsonl, has_reading(5)));
  sim.reset();  // gmsim stopped: the pseudo-terminal goes
  std::this_thread::sleep_for(std::chrono::seconds(2));
  sim = std::make_unique<GmsimServer>(std::vector<std::string>{meter, "--link=" + link});
  ASSERT_TRUE(wait_for_record(output, LogFormat::kJsonl,
                              [](const Record& r) { return r.value("kind", "") == "resume"; }));
  std::uint64_t readings_then =
      of_type(read_log(output, LogFormat::kJsonl).records, "reading").size();
  ASSERT_TRUE(wait_for_record(output, LogFormat::kJsonl, has_reading(readings_then + 3)));
  kill(pid, SIGINT);
  EXPECT_EQ(child.wait(), 130);

  ParsedLog log = read_log(output, LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  std::vector<std::string> kinds;
  for (const Record& r : log.records) {
    if (r["type"] == "gap") kinds.push_back("gap: " + r["reason"].get<std::string>());
    if (r["type"] == "event") kinds.push_back(r["kind"].get<std::string>());
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"gap: device lost", "resume"}));
  expect_whole_sequence(of_type(log.records, "reading"));
  const Record& stop = log.records.back();
  EXPECT_GT(stop["gap_seconds"].get<double>(), 1.5);
  // Nothing read while the meter was away counts as a reading of it, and
  // the gap's slots (some 40 of 0.05 s) are not overruns.
  EXPECT_EQ(stop["failed"], 0);
  EXPECT_EQ(stop["overruns"], 0);
}

TEST(GmlogRun, ADeviceThatNeverComesBackEndsTheRunWithStatusOne) {
  TempDir dir("gmlog-e2e");
  std::string link = dir.path("meter-link");
  std::string output = dir.path("field.csv");
  auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--link=" + link});
  Running child(start_child(
      {gmlog_bin(), "--device=" + link, "--interval=0.05", "--reconnect=2", "--output=" + output},
      {}));
  ASSERT_TRUE(wait_for_record(output, LogFormat::kCsv,
                              [](const Record& r) { return r["type"] == "reading"; }));
  sim.reset();
  EXPECT_EQ(child.wait(), 1);
  ParsedLog log = read_log(output, LogFormat::kCsv);
  ASSERT_EQ(log.error, "");
  ASSERT_GE(log.records.size(), 3u);
  EXPECT_EQ(log.records[log.records.size() - 2]["type"], "gap");
  EXPECT_EQ(log.records.back()["reason"], "device lost");
  EXPECT_EQ(log.records.back()["exit_status"], 1);
}

TEST(GmlogRun, TheReconnectWindowIsTriedToItsEnd) {
  // Tries 1 s after the loss, then backing off (3 s, 7 s), and one at the
  // window's end: a meter back 1 s before the end of a 6 s or a 10 s
  // window is found by that last try; with none back a 2 s window is
  // spent whole before the run ends 1.
  const struct {
    int window;
    std::optional<int> back_after;  // seconds after the loss; none: never
  } cases[] = {{2, std::nullopt}, {6, 5}, {10, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE("--reconnect=" + std::to_string(c.window));
    TempDir dir("gmlog-e2e");
    std::string link = dir.path("meter-link");
    std::string output = dir.path("field.jsonl");
    auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--link=" + link});
    Running child(start_child({gmlog_bin(), "--device=" + link, "--interval=0.05",
                               "--reconnect=" + std::to_string(c.window), "--output=" + output},
                              {}));
    ASSERT_TRUE(wait_for_record(output, LogFormat::kJsonl, [](const Record& r) {
      return r["type"] == "reading" && r["seq"] == 3;
    }));
    sim.reset();
    if (!c.back_after) {
      EXPECT_EQ(child.wait_at_most(std::chrono::seconds(30)), 1);
      std::vector<Record> gaps = of_type(read_log(output, LogFormat::kJsonl).records, "gap");
      ASSERT_EQ(gaps.size(), 1u);
      EXPECT_GE(gaps[0]["end_t"].get<double>() - gaps[0]["t"].get<double>(), c.window);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::seconds(*c.back_after));
    sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--link=" + link});
    // Until the resume, or the run's end without one.
    ASSERT_TRUE(wait_for_record(output, LogFormat::kJsonl, [](const Record& r) {
      return r.value("kind", "") == "resume" || r["type"] == "stop";
    }));
    // Readings follow the resume at once: look for it, not at the last record.
    std::vector<Record> records = read_log(output, LogFormat::kJsonl).records;
    auto resume = std::find_if(records.begin(), records.end(),
                               [](const Record& r) { return r.value("kind", "") == "resume"; });
    ASSERT_NE(resume, records.end()) << records.back().dump();
    kill(child.pid(), SIGINT);
    EXPECT_EQ(child.wait(), 130);
  }
}

TEST(GmlogRun, TheDurationEndsTheRunWhereverItIs) {
  // A meter that answers nothing but "?" (no channel), and a device lost
  // after three readings and never back, each with a reconnect window far
  // longer than the run: the run still ends at its duration, the gap
  // closed, then the stop record.
  TempDir dir("gmlog-e2e");
  std::string empty = dir.write("empty.toml", "");
  {
    SCOPED_TRACE("a meter that never answers");
    std::string output = dir.path("silent.csv");
    std::FILE* err = std::tmpfile();
    // Ten failed readings make the gap; each is asked three times, and a
    // late answer waited out after each (half a second at 9600 baud).
    std::FILE* out = std::tmpfile();  // --plain: the summary there, the message alone on err
    Running child(start_child(
        {gmlog_bin(), "--sim=" + empty, "--fast", "--duration=20", "--output=" + output, "--plain"},
        {}, fileno(out), fileno(err)));
    EXPECT_EQ(child.wait_at_most(std::chrono::seconds(30)), 2);
    ParsedLog log = read_log(output, LogFormat::kCsv);
    ASSERT_GE(log.records.size(), 3u);
    const Record& stop = log.records.back();
    ASSERT_EQ(stop["type"], "stop");
    EXPECT_EQ(stop["reason"], "duration reached");
    EXPECT_EQ(stop["exit_status"], 2);
    const Record& gap = log.records[log.records.size() - 2];
    ASSERT_EQ(gap["type"], "gap");
    EXPECT_EQ(gap["reason"], "meter not answering");
    EXPECT_LE(gap["end_t"].get<double>(), stop["t"].get<double>());
    // Not one reading answered: the no-answer line, whatever the count.
    EXPECT_TRUE(std::regex_match(contents_of(err),
                                 std::regex("gmlog: no answer from sim:" + empty +
                                            " in [0-9]+ readings; check the cable and the "
                                            "meter, then run again\n")));
  }
  {
    // Nor does a slot's wait run past the end: one reading, then the end.
    SCOPED_TRACE("an interval longer than the run");
    std::string output = dir.path("long.csv");
    Running child(start_child(
        {gmlog_bin(), "--sim", "--interval=3600", "--duration=1", "--output=" + output}, {}));
    EXPECT_EQ(child.wait_at_most(std::chrono::seconds(30)), 0);
    ParsedLog log = read_log(output, LogFormat::kCsv);
    EXPECT_EQ(of_type(log.records, "reading").size(), 1u);
    ASSERT_FALSE(log.records.empty());
    EXPECT_EQ(log.records.back()["reason"], "duration reached");
  }
  {
    SCOPED_TRACE("a device lost");
    std::string link = dir.path("meter-link");
    std::string output = dir.path("lost.jsonl");
    auto sim = std::make_unique<GmsimServer>(std::vector<std::string>{"--link=" + link});
    std::FILE* err = std::tmpfile();
    std::FILE* out = std::tmpfile();
    Running child(start_child({gmlog_bin(), "--device=" + link, "--interval=0.05", "--duration=3",
                               "--reconnect=1h", "--output=" + output, "--plain"},
                              {}, fileno(out), fileno(err)));
    ASSERT_TRUE(wait_for_record(output, LogFormat::kJsonl, [](const Record& r) {
      return r["type"] == "reading" && r["seq"] == 3;
    }));
    sim.reset();
    EXPECT_EQ(child.wait_at_most(std::chrono::seconds(30)), 1);
    ParsedLog log = read_log(output, LogFormat::kJsonl);
    ASSERT_GE(log.records.size(), 3u);
    EXPECT_EQ(log.records.back()["reason"], "duration reached");
    EXPECT_EQ(log.records.back()["exit_status"], 1);
    EXPECT_EQ(log.records[log.records.size() - 2]["type"], "gap");
    EXPECT_EQ(contents_of(err), "gmlog: " + link +
                                    " did not come back before the end of the run; check the "
                                    "cable and the meter\n");
  }
}

TEST(GmlogRun, AnEndAskedForWithoutOneAnswerIsNoSuccess) {
  // The summary tells each channel's readings without a value and why; a
  // run whose every reading failed ends 2 with the no-answer line, one
  // with any answer 0. Meters from the description format: no channel
  // ("?" to every MEASURE); every reply after the first dropped; 5000 G on
  // the 3 kG range (OVERLOAD above 110 % of full scale).
  TempDir dir("gmlog-e2e");
  const struct {
    const char* name;
    const char* meter;
    std::vector<std::string> options;
    int status;
    const char* summary_line;  // the channel's line of the summary
    const char* err;
  } cases[] = {
      {"nothing answers",
       "",
       {"--count=1"},
       2,
       "  ch1  no value in 1 reading (1 failed)\n",
       "gmlog: no answer from sim:METER in 1 reading; check the cable and the meter, then run "
       "again\n"},
      {"one answer of three",
       "[[channel]]\nfield = { constant = 40.0 }\n[channel.probe]\n[[faults.reply]]\nkind = "
       "\"drop\"\n"
       "command = \"ME\"\nfrom = 2\n",
       {"--count=3", "--fast"},
       0,
       "  ch1  n=1  min=40  max=40  mean=40  sd=0  p-p=0 G; no value in 2 readings (2 failed)\n",
       ""},
      {"over the range",
       "[[channel]]\nfield = 5000.0\n[channel.probe]\n",
       {"--count=3", "--fast", "--range=4"},
       0,
       "  ch1  no value in 3 readings (3 OVERLOAD)\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string meter = dir.write("meter.toml", c.meter);
    // One log file for every case, written over each time; --plain: the
    // lines and the summary on standard output, a pipe here.
    std::vector<std::string> argv = {gmlog_bin(), "--sim=" + meter, "--overwrite",
                                     "--output=" + dir.path("field.csv"), "--plain"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ChildResult r = run_child(argv);
    EXPECT_EQ(r.status, c.status);
    std::string err = c.err;
    if (std::size_t at = err.find("METER"); at != std::string::npos) err.replace(at, 5, meter);
    EXPECT_EQ(r.err, err);
    ASSERT_TRUE(r.out.ends_with(c.summary_line)) << r.out;
    ParsedLog log = read_log(dir.path("field.csv"), LogFormat::kCsv);
    EXPECT_EQ(log.records.back()["exit_status"], c.status);
  }
}

TEST(GmlogRun, WithALogFileAPipeGetsLinesOnlyWithPlain) {
  // Standard output a pipe and the records going to --output: a logger in
  // a pipeline prints nothing there, its summary going to standard error;
  // --plain still prints a line per reading and the summary there (the
  // forms of both as the README shows them). A field of 40 G, flat.
  TempDir dir("gmlog-e2e");
  std::string meter =
      dir.write("meter.toml", "[[channel]]\nfield = { constant = 40.0 }\n[channel.probe]\n");
  const std::string summary =
      "gmlog: count reached after 3 readings \\(0 failed\\), 0 overruns; [0-9.]+ readings/s per "
      "channel\n  ch1  n=3  min=40  max=40  mean=40  sd=0  p-p=0 G\n";
  const std::string line = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z  ch1  ";
  const std::string lines = line + "     1  40\\.0 +G   ok\n" + line + "     2  40\\.0 +G   ok\n" +
                            line + "     3  40\\.0 +G   ok\n";
  const struct {
    bool plain;
    std::string out;  // patterns
    std::string err;
  } cases[] = {
      {false, "", summary},
      {true, lines + summary, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain ? "--plain" : "without --plain");
    std::string output = dir.path(c.plain ? "plain.csv" : "quiet.csv");
    std::vector<std::string> argv = {gmlog_bin(), "--sim=" + meter, "--count=3", "--fast",
                                     "--output=" + output};
    if (c.plain) argv.push_back("--plain");
    ChildResult r = run_child(argv);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.out))) << r.out;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
    EXPECT_EQ(of_type(read_log(output, LogFormat::kCsv).records, "reading").size(), 3u);
  }
}

TEST(GmlogRun, AMeterSlowerThanTheIntervalMissesWholeSlots) {
  // Every reply 150 ms late (within the 250 ms time-out), a slot every
  // 100 ms: each reading overruns the next slot, so reading k (from 0) is
  // taken in slot 2k, at 0.2 k s, and one slot is missed after each but
  // the last: 4 overruns in 5 readings.
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", R"([[channel]]
field = 40.0
[channel.probe]
[[faults.reply]]
kind = "slow"
command = "ME"
delay_ms = 150
)");
  std::string output = dir.path("field.jsonl");
  ChildResult r = run_child(
      {gmlog_bin(), "--sim=" + meter, "--interval=0.1", "--count=5", "--output=" + output});
  ASSERT_EQ(r.status, 0) << r.err;
  ParsedLog log = read_log(output, LogFormat::kJsonl);
  std::vector<Record> readings = of_type(log.records, "reading");
  ASSERT_EQ(readings.size(), 5u);
  for (std::size_t k = 0; k < readings.size(); ++k) {
    double due = 0.2 * static_cast<double>(k);
    EXPECT_GE(readings[k]["t"].get<double>(), due - 0.001) << readings[k].dump();
    EXPECT_LT(readings[k]["t"].get<double>(), due + 0.05) << readings[k].dump();
  }
  EXPECT_EQ(log.records.back()["overruns"], 4);
}

TEST(GmlogRun, AMeterThatFallsSilentIsOneGapFromItsFirstFailure) {
  // The meter answers its first three commands and nothing after: ten
  // readings in a row fail, and the gap starts where the first of them
  // did. The slots they took are the gap's, not overruns.
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", R"([[channel]]
field = 40.0
[channel.probe]
[faults]
silent_from = 4
)");
  std::string output = dir.path("field.jsonl");
  ChildResult r = run_child(
      {gmlog_bin(), "--sim=" + meter, "--interval=0.05", "--reconnect=0", "--output=" + output});
  EXPECT_EQ(r.status, 2) << r.err;
  ParsedLog log = read_log(output, LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  std::vector<Record> readings = of_type(log.records, "reading");
  ASSERT_EQ(readings.size(), 13u);
  const Record& first_failed = readings[3];
  EXPECT_EQ(first_failed["status"], "failed");
  EXPECT_EQ(readings[2]["status"], "ok");
  std::vector<Record> gaps = of_type(log.records, "gap");
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0]["t"], first_failed["t"]);
  EXPECT_EQ(gaps[0]["utc"], first_failed["utc"]);
  EXPECT_EQ(gaps[0]["reason"], "meter not answering");
  EXPECT_EQ(log.records.back()["overruns"], 0);
}

TEST(GmlogRun, NoiseAtALimitGivesOneEventEachWay) {
  // 100 G plus a 20 G sine of 4 s and noise of +-2 G, read every 20 ms.
  // High edge, 3 s: up through 110 G near 0.3 s, back below 102 G near
  // 1.9 s. Low edge, 4 s: down through 85 G near 2.54 s, back above 93 G
  // near 3.77 s. The noise crosses the edge many times on the way; the
  // 8 G hysteresis makes that one entry and one exit.
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", R"([[channel]]
field = { constant = 100.0, sine_amplitude = 20.0, sine_period = 4, noise = 2.0 }
[channel.probe]
)");
  std::string output = dir.path("field.jsonl");
  const struct {
    const char* limit;
    const char* count;
  } edges[] = {{"--limit=1:50:110:8", "--count=150"}, {"--limit=1:85:200:8", "--count=200"}};
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.limit);
    ChildResult r = run_child({gmlog_bin(), "--sim=" + meter, "--interval=0.02", edge.count,
                               edge.limit, "--overwrite", "--output=" + output});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> kinds;
    for (const Record& e : of_type(read_log(output, LogFormat::kJsonl).records, "event")) {
      kinds.push_back(e["kind"].get<std::string>());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"alarm_enter", "alarm_leave"}));
  }

  // With --stop-on-alarm the entry ends the run, status 3 (written over
  // the first log).
  ChildResult stopped =
      run_child({gmlog_bin(), "--sim=" + meter, "--interval=0.02", "--count=150",
                 "--limit=1:50:110:8", "--stop-on-alarm", "--overwrite", "--output=" + output});
  EXPECT_EQ(stopped.status, 3);
  ParsedLog log = read_log(output, LogFormat::kJsonl);
  EXPECT_EQ(log.records.back()["reason"], "alarm on channel 1");
  EXPECT_EQ(log.records[log.records.size() - 2]["kind"], "alarm_enter");
}

TEST(GmlogRun, AutoRangeFollowsTheField) {
  // By hand from the full scales (3 G to 3 MG, 110 % before OVERLOAD, down
  // below 9 %), starting on 3 kG:
  // - 100 G, then 5100 G from 0.325 s, then 5 G from 0.625 s. 100 G on
  //   3 kG is below 270 G: down to 300 G. 5100 G is OVERLOAD on 300 G and
  //   on 3 kG: up twice, to 30 kG. 5 G is below 9 % of 30 kG, of 3 kG and
  //   of 300 G, but not of 30 G: down three times.
  // - -5100 G: OVERLOAD on 3 kG, up to 30 kG, where its size (5100 G) is
  //   above 9 % (2700 G): it stays.
  const struct {
    const char* field;
    std::vector<std::string> changes;
    const char* last_raw;  // as the meter shows it on the last range
  } cases[] = {
      {"{ constant = 100.0, steps = [{ at = 0.325, by = 5000.0 }, { at = 0.625, by = -5095.0 }] }",
       {"4 -> 3", "3 -> 4", "4 -> 5", "5 -> 4", "4 -> 3", "3 -> 2"},
       " +5.0000"},                                        // on 30 G, with its four decimals
      {"{ constant = -5100.0 }", {"4 -> 5"}, " -5100.0"},  // on 30 kG, one decimal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    TempDir dir("gmlog-e2e");
    std::string meter = dir.write(
        "meter.toml", "[[channel]]\nfield = " + std::string(c.field) + "\n[channel.probe]\n");
    std::string output = dir.path("field.csv");
    ChildResult r = run_child({gmlog_bin(), "--sim=" + meter, "--interval=0.05", "--count=20",
                               "--range=auto", "--output=" + output});
    ASSERT_EQ(r.status, 0) << r.err;
    ParsedLog log = read_log(output, LogFormat::kCsv);
    std::vector<std::string> changes;
    for (const Record& e : of_type(log.records, "event")) {
      EXPECT_EQ(e["kind"], "range");
      changes.push_back(e["detail"].get<std::string>().substr(0, 6));
    }
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(of_type(log.records, "reading").back()["raw"], c.last_raw);
  }
}

// With --plain, a line per reading and event and the summary on
// standard output, in the columns of the README's example: UTC, channel,
// the channel's reading number in 6, the value in 14, the unit in 3, the
// status; an event of one channel names it after the UTC. UTC times and the rate vary from run to
// run and are masked.
TEST(GmlogRun, PlainGivesALinePerReadingAndEventAndTheSummary) {
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", R"(model = "SERIES-7400"
[[channel]]
field = { constant = 1000.0 }
[channel.probe]
[[channel]]
field = { constant = -250.0 }
[channel.probe]
)");
  ChildResult r = run_child({gmlog_bin(), "--sim=" + meter, "--channels=1,2", "--fast", "--count=2",
                             "--limit=2:-200:0", "--output=" + dir.path("f.csv"), "--plain"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string out = std::regex_replace(
      r.out, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z"), "UTC");
  out = std::regex_replace(out, std::regex("overruns; [0-9.]+ readings"), "overruns; R readings");
  EXPECT_EQ(out,
            "UTC  ch1       1  1000.0         G   ok\n"
            "UTC  ch2       1  -250.0         G   ok\n"
            "UTC  ch2  alarm_enter  -250 outside -200 to 0 G\n"
            "UTC  ch1       2  1000.0         G   ok\n"
            "UTC  ch2       2  -250.0         G   ok\n"
            "gmlog: count reached after 4 readings (0 failed), 0 overruns; R readings/s per "
            "channel\n"
            "  ch1  n=2  min=1000  max=1000  mean=1000  sd=0  p-p=0 G\n"
            "  ch2  n=2  min=-250  max=-250  mean=-250  sd=0  p-p=0 G\n");
}

TEST(GmlogRun, TheAchievedRateIsTheReadingsOverTheirSpan) {
  // Six readings 0.2 s apart span 1 s: five intervals, 5 readings a second
  // (six over the run's second would be a rate the line never carried).
  TempDir dir("gmlog-e2e");
  ChildResult r = run_child(
      {gmlog_bin(), "--sim", "--interval=0.2", "--count=6", "--output=" + dir.path("field.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  ParsedLog log = read_log(dir.path("field.jsonl"), LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  const Record& stop = log.records.back();
  ASSERT_EQ(stop["type"], "stop");
  EXPECT_EQ(stop["overruns"], 0);
  EXPECT_NEAR(stop["achieved_rate"].get<double>(), 5.0, 0.25);
}

TEST(GmlogRun, AReaderThatGoesAwayEndsTheRunWithTheMeterReleased) {
  TempDir dir("gmlog-e2e");
  std::string meter_log = dir.path("meter.jsonl");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the child holds no reading end of its own
  ChildSetup setup;
  setup.environment = {{"GM_SIM_LOG", meter_log}};
  Running child(start_child({gmlog_bin(), "--sim", "--interval=0.01", "--lock"}, setup, fds[1]));
  close(fds[1]);
  char some[600];
  std::size_t got = 0;
  while (got < sizeof some) {
    ssize_t n = read(fds[0], some + got, sizeof some - got);
    ASSERT_GT(n, 0);
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  EXPECT_EQ(child.wait(), 141);
  std::vector<std::string> commands = traced_commands(meter_log);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "LO1");
}

TEST(GmlogRun, AWriteErrorNamesTheFileAndReleasesTheMeter) {
  // The disk fills in the middle of the run (a file size limit stands in).
  // The meter is gmsim, whose own log the limit does not reach.
  TempDir dir("gmlog-e2e");
  std::string meter_log = dir.path("meter.jsonl");
  GmsimServer sim({"--log=" + meter_log});
  std::string output = dir.path("field.csv");
  ChildSetup setup;
  setup.file_size_limit = 4000;
  ChildResult r = run_child(
      {gmlog_bin(), "--device=" + sim.where(), "--fast", "--lock", "--output=" + output, "--plain"},
      setup);
  EXPECT_EQ(r.status, 74);
  EXPECT_EQ(r.err, "gmlog: write " + output +
                       ": File too large; the log is whole up to its last record\n");
  std::vector<std::string> commands = traced_commands(meter_log);
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands.front(), "LO2");
  EXPECT_EQ(commands.back(), "LO1");
  ParsedLog log = read_log(output, LogFormat::kCsv);
  ASSERT_EQ(log.error, "");
  EXPECT_FALSE(log.cut_last_line);
  EXPECT_GT(of_type(log.records, "reading").size(), 10u);
  expect_whole_sequence(of_type(log.records, "reading"));
}

TEST(GmlogRun, ALogThatCannotBeCreatedSendsNothing) {
  TempDir dir("gmlog-e2e");
  std::string meter_log = dir.path("meter.jsonl");
  ChildSetup setup;
  setup.environment = {{"GM_SIM_LOG", meter_log}};
  ChildResult r = run_child(
      {gmlog_bin(), "--sim", "--lock", "--output=" + dir.path("no/such/field.csv")}, setup);
  EXPECT_EQ(r.status, 73);
  EXPECT_EQ(r.err, "gmlog: cannot create " + dir.path("no/such/field.csv") +
                       ": No such file or directory\n");
  EXPECT_TRUE(traced_commands(meter_log).empty());
}

TEST(GmlogRun, AppendContinuesTheSequenceAndRefusesOtherSettings) {
  TempDir dir("gmlog-e2e");
  std::string output = dir.path("field.csv");
  const std::vector<std::string> same = {gmlog_bin(), "--sim", "--interval=0.01", "--channels=1,2",
                                         "--output=" + output};
  auto with = [&](std::vector<std::string> words) {
    std::vector<std::string> argv = same;
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
  };
  ASSERT_EQ(run_child(with({"--count=2"})).status, 0);
  ChildResult more = run_child(with({"--count=3", "--append"}));
  ASSERT_EQ(more.status, 0) << more.err;
  ParsedLog log = read_log(output, LogFormat::kCsv);
  ASSERT_EQ(log.error, "");
  std::vector<std::string> types;
  for (const Record& r : log.records) {
    types.push_back(r["type"] == "event" ? r["kind"].get<std::string>()
                                         : r["type"].get<std::string>());
  }
  EXPECT_EQ(types, (std::vector<std::string>{"start", "reading", "reading", "reading", "reading",
                                             "stop", "resume", "reading", "reading", "reading",
                                             "reading", "reading", "reading", "stop"}));
  expect_whole_sequence(of_type(log.records, "reading"));

  // Each of the settings a log's readings depend on, changed alone (a
  // later option replaces the earlier one), is refused.
  std::string other_meter = dir.write("other.toml", kThreeFields);
  const std::vector<std::string> changes[] = {{"--sim=" + other_meter},
                                              {"--line=4800,8N1"},
                                              {"--channels=1"},
                                              {"--interval=0.02"},
                                              {"--unit=mT"}};
  std::string before = read_file(output);
  for (const std::vector<std::string>& change : changes) {
    SCOPED_TRACE(change[0]);
    std::vector<std::string> argv = with({"--count=1", "--append"});
    argv.insert(argv.end(), change.begin(), change.end());
    ChildResult other = run_child(argv);
    EXPECT_EQ(other.status, 64);
    EXPECT_EQ(other.err, "gmlog: " + output +
                             " was logged with other settings (device, line, channels, interval "
                             "or unit); log to a new file\n");
    EXPECT_EQ(read_file(output), before);
  }
}

TEST(GmlogRun, StatsAndConvertReadAWrittenLog) {
  TempDir dir("gmlog-e2e");
  // Channel 1 read 2, 4, 4, 4, 5, 5, 7, 9 G and once failed: by hand, mean
  // 5, sample standard deviation sqrt(32 / 7) = 2.13809, peak to peak 7.
  std::string log = "{\"type\":\"start\",\"device\":\"sim\",\"unit\":\"G\"}\n";
  const struct {
    const char* raw;
    const char* value;
  } readings[] = {{"   +2.00", "2.0"}, {"   +4.00", "4.0"}, {"   +4.00", "4.0"},
                  {"   +4.00", "4.0"}, {"   +5.00", "5.0"}, {"   +5.00", "5.0"},
                  {"   +7.00", "7.0"}, {"   +9.00", "9.0"}, {"+9#9", "null"}};
  int seq = 0;
  for (auto [raw, value] : readings) {
    ++seq;
    bool failed = std::string(raw) == "+9#9";
    log += "{\"type\":\"reading\",\"seq\":" + std::to_string(seq) +
           ",\"channel\":1,\"channel_seq\":" + std::to_string(seq) +
           ",\"utc\":\"2027-01-02T13:00:0" + std::to_string(seq) +
           ".000000Z\",\"t\":" + std::to_string(seq) + ".0,\"round_trip\":0.026,\"raw\":\"" + raw +
           "\",\"value\":" + value + ",\"unit\":\"G\",\"status\":\"" + (failed ? "failed" : "ok") +
           "\"}\n";
  }
  std::string path = dir.write("hand.jsonl", log);
  ChildResult stats = run_child({gmlog_bin(), "stats", path});
  ASSERT_EQ(stats.status, 0) << stats.err;
  EXPECT_EQ(stats.out, path +
                           "\n"
                           "channel  readings  no value             min            max           "
                           "mean         stddev   peak-to-peak  unit\n"
                           "      1         9         1               2              9             "
                           " 5        2.13809              7  G\n");

  // Into every other form and back: the same bytes.
  for (const char* format : {"csv", "tsv", "influx", "jsonl"}) {
    SCOPED_TRACE(format);
    std::string there = dir.path(std::string("there.") + format);
    ASSERT_EQ(run_child({gmlog_bin(), "convert", path, std::string("--format=") + format,
                         "--output=" + there})
                  .status,
              0);
    ChildResult back = run_child({gmlog_bin(), "convert", there, "--format=jsonl"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, log);
  }
}

TEST(GmlogRun, PlotDrawsOnePanelPerChannelWithTheLimits) {
  TempDir dir("gmlog-e2e");
  std::string meter = dir.write("meter.toml", kThreeFields);
  std::string first = dir.path("first.jsonl"), second = dir.path("second.csv");
  ASSERT_EQ(run_child({gmlog_bin(), "--sim=" + meter, "--channels=1,2,3", "--fast", "--count=20",
                       "--limit=1:999:1001", "--output=" + first})
                .status,
            0);
  ASSERT_EQ(run_child({gmlog_bin(), "--sim=" + meter, "--channels=1,2", "--fast", "--count=20",
                       "--output=" + second})
                .status,
            0);
  std::string svg = dir.path("field.svg");
  ChildResult r = run_child({gmlog_bin(), "plot", first, second, "--output=" + svg});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string text = read_file(svg);
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(">Channel 1<"), 1u);
  EXPECT_EQ(count(">Channel 2<"), 1u);
  EXPECT_EQ(count(">Channel 3<"), 1u);
  EXPECT_EQ(count(">Field (G)<"), 3u);
  // The limits in channel 1's key; the second log in two panels of the
  // three the first is in (gnuplot writes each key text the same number
  // of times).
  EXPECT_GT(count(">limits 999 to 1001 G<"), 0u);
  EXPECT_GT(count(">" + first + "<"), 0u);
  EXPECT_EQ(count(">" + second + "<") * 3, count(">" + first + "<") * 2);

  std::string png = dir.path("field.png");
  ASSERT_EQ(run_child({gmlog_bin(), "plot", first, "--output=" + png}).status, 0);
  EXPECT_EQ(read_file(png).substr(0, 8), "\x89PNG\r\n\x1a\n");

  // A log without a reading draws nothing and says so.
  std::string empty = dir.write("empty.jsonl", "{\"type\":\"start\",\"unit\":\"G\"}\n");
  ChildResult nothing = run_child({gmlog_bin(), "plot", empty, "--output=" + dir.path("e.svg")});
  EXPECT_EQ(nothing.status, 65);
  EXPECT_EQ(nothing.err, "gmlog: no readings with a value to plot\n");
  EXPECT_EQ(read_file(dir.path("e.svg")), "");
}

TEST(GmlogRun, LiveDisplayInATerminalWithMarksAndQuit) {
  // 80 x 12 is shorter than the frame the charts would like (eight rows
  // each): they shrink to one row each, and the header stays in sight
  // (less the device line, which would leave them none).
  const struct { int columns, rows; } sizes[] = {{80, 25}, {132, 43}, {80, 12}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    TempDir meter_dir("gmlog-e2e");
    std::string meter = meter_dir.write("meter.toml", kThreeFields);
    TmuxSession session(gmlog_bin() + " --sim=" + meter + " --channels=1,2,3 --interval=0.05",
                        {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, "", size.columns, size.rows);
    // Until every channel shows 20 readings or more.
    std::string screen;
    auto enough = [&] {
      screen = session.capture();
      static const std::regex count("\n     n ([0-9]+)  min ");
      int channels = 0;
      for (std::sregex_iterator m(screen.begin(), screen.end(), count), end; m != end; ++m)
        channels += std::stoi((*m)[1]) >= 20;
      return channels == 3;
    };
    for (int i = 0; i < 400 && !enough(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(enough()) << screen;
    std::vector<std::string> rows = text_lines(screen);
    ASSERT_GE(rows.size(), 8u) << screen;
    EXPECT_EQ(rows[0].rfind("logging to gmlog-", 0), 0u) << screen;
    EXPECT_NE(rows[0].find("m mark  q quit"), std::string::npos) << screen;
    // The device line gives its row to the charts on the short screen.
    const std::size_t counts = size.rows == 12 ? 1 : 2;
    if (counts == 2) {
      EXPECT_EQ(rows[1], "gmlog  sim:" + meter + "  9600,8N1") << screen;
    }
    EXPECT_EQ(rows[counts].rfind("rate ", 0), 0u) << screen;
    EXPECT_NE(screen.find("ch1  1000"), std::string::npos) << screen;
    EXPECT_NE(screen.find("ch2  -2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("ch3  20 G  ok  mode as set  range as set"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\u2581"), std::string::npos) << screen;  // the chart's blocks
    for (const std::string& row : rows) EXPECT_LE(row.size(), 3u * size.columns) << row;
    session.send_keys("m");
    session.send_keys("m");
    ASSERT_TRUE(session.wait_for_text("marks 2"));
    session.send_keys("q");
    EXPECT_EQ(session.wait_for_exit(), 130);
    EXPECT_TRUE(session.cursor_visible());

    std::string log_name;
    for (const auto& entry : std::filesystem::directory_iterator(session.directory())) {
      if (entry.path().filename().string().rfind("gmlog-", 0) == 0) log_name = entry.path();
    }
    ASSERT_FALSE(log_name.empty());
    ParsedLog log = read_log(log_name, LogFormat::kCsv);
    ASSERT_EQ(log.error, "");
    std::vector<std::string> marks;
    for (const Record& e : of_type(log.records, "event")) {
      if (e["kind"] == "mark") marks.push_back(e["detail"].get<std::string>());
    }
    EXPECT_EQ(marks, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(log.records.back()["reason"], "quit (q)");
    EXPECT_EQ(log.records.back()["exit_status"], 130);
  }
}

TEST(GmlogRun, UsageErrorsNameTheOption) {
  const struct {
    std::vector<std::string> words;
    const char* first_line;
  } cases[] = {
      {{"--channels=1,4"}, "gmlog: --channels wants a comma list of 1, 2 and 3, not \"1,4\"\n"},
      {{"--interval=0"}, "gmlog: --interval wants seconds from 0.001 to 86400, not \"0\"\n"},
      {{"--fast", "--interval=1"}, "gmlog: --fast and --interval exclude each other\n"},
      {{"--duration=5x"}, "gmlog: --duration wants a time such as 90, 15m or 8h, not \"5x\"\n"},
      {{"--unit=gauss"}, "gmlog: --unit wants G, kG, mT or T, not \"gauss\"\n"},
      {{"--line=9600"}, "gmlog: --line wants BAUD,FORMAT such as 9600,8N1, not \"9600\"\n"},
      {{"--append"}, "gmlog: --append needs --output=FILE, the log to continue\n"},
      {{"convert", "x.csv"}, "gmlog: convert needs --format=csv, tsv, jsonl or influx\n"},
      {{"plot", "x.csv", "--output=x.pdf"}, "gmlog: plot needs --output=OUT.svg or OUT.png\n"},
      {{"--limit=1:10:5"},
       "gmlog: --limit wants CH:LOW:HIGH[:HYST] such as 1:990:1010:0.5, not \"1:10:5\"\n"},
      // A hysteresis of half the band or more leaves nothing to come back to.
      {{"--limit=1:0:10:6"},
       "gmlog: --limit wants CH:LOW:HIGH[:HYST] such as 1:990:1010:0.5, not \"1:0:10:6\"\n"},
      {{"--stop-on-alarm"}, "gmlog: --stop-on-alarm needs a --limit\n"},
  };
  for (const auto& c : cases) {
    // The run's own mistakes after --sim=FILE; the subcommands alone.
    std::vector<std::string> argv = {gmlog_bin()};
    if (c.words[0] != "convert" && c.words[0] != "plot") argv.push_back("--sim=meter.toml");
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(c.first_line);
    ChildResult r = run_child(argv);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err, std::string(c.first_line) + "Try 'gmlog --help' for more information.\n");
  }
}

}  // namespace
}  // namespace gm::e2e
