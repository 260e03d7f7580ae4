// gmlog.exe under Wine against gmsim on a pseudo-terminal made a COM port:
// a counted run writes a whole log, and Ctrl-C ends one as on Linux.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "gmlog/log_reader.h"
#include "tests/e2e/caldump_e2e.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/windows_e2e/windows_e2e.h"

namespace gm::windows_e2e {
namespace {

using gmlog::LogFormat;
using gmlog::ParsedLog;
using gmlog::Record;

// Two channels with known fields: 1000 G +- 0.5 and -250 G flat.
const char kTwoFields[] = R"(model = "SERIES-7400"
seed = 3
[[channel]]
field = { constant = 1000.0, noise = 0.5 }
[channel.probe]
[[channel]]
field = { constant = -250.0 }
[channel.probe]
)";

std::vector<Record> readings_of(const ParsedLog& log) {
  std::vector<Record> readings;
  for (const Record& r : log.records) {
    if (r["type"] == "reading") readings.push_back(r);
  }
  return readings;
}

// Every record whole, the last the stop with `status`, and the readings
// numbered 1, 2, 3 ... over all and per channel.
void expect_whole_log(const ParsedLog& log, int status) {
  ASSERT_EQ(log.error, "");
  ASSERT_FALSE(log.cut_last_line);
  ASSERT_FALSE(log.records.empty());
  EXPECT_EQ(log.records.front()["type"], "start");
  EXPECT_EQ(log.records.back()["type"], "stop");
  EXPECT_EQ(log.records.back()["exit_status"], status);
  std::vector<std::uint64_t> next(4, 1);
  std::vector<Record> readings = readings_of(log);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    ASSERT_EQ(readings[i]["seq"].get<std::uint64_t>(), i + 1) << readings[i].dump();
    int channel = readings[i]["channel"].get<int>();
    ASSERT_EQ(readings[i]["channel_seq"].get<std::uint64_t>(), next[channel]++);
  }
}

TEST(GmlogOnWindows, CountedRunLogsEachChannelsReadingsToAFileAndToAPipe) {
  TempDir dir("win-e2e");
  std::string meter = dir.write("meter.toml", kTwoFields);
  const std::vector<std::string> run_options = {"--channels=1,2", "--interval=0.05", "--count=4"};
  {
    GmsimServer sim({meter});
    WineComPort com14(14, sim.where());
    std::vector<std::string> arguments = {"--device=COM14", "--output=field.csv"};
    arguments.insert(arguments.end(), run_options.begin(), run_options.end());
    ChildResult run = run_windows("gmlog", arguments, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string text = read_file(dir.path("field.csv"));
    EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends, as on Linux";
    ParsedLog log = gmlog::parse_log(text, LogFormat::kCsv);
    expect_whole_log(log, 0);
    EXPECT_NE(log.records.front()["host"], "") << "the computer's name";
    // --count=4 of each of two channels (gmlog --help).
    std::vector<Record> readings = readings_of(log);
    ASSERT_EQ(readings.size(), 8u);
    for (const Record& r : readings) {
      double expected = r["channel"] == 1 ? 1000.0 : -250.0;
      EXPECT_LE(std::fabs(r["value"].get<double>() - expected), 0.5051) << r.dump();
    }
  }
  // Standard output not a console: the records go there, with the same
  // line ends as in a file.
  GmsimServer sim({meter});
  WineComPort com15(15, sim.where());
  std::vector<std::string> arguments = {"--device=COM15"};
  arguments.insert(arguments.end(), run_options.begin(), run_options.end());
  ChildResult run = run_windows("gmlog", arguments, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
  ParsedLog log = gmlog::parse_log(run.out, LogFormat::kCsv);
  expect_whole_log(log, 0);
  EXPECT_EQ(readings_of(log).size(), 8u);
}

// Waits up to 30 s until the log at `path` holds `count` readings.
bool wait_for_readings(const std::string& path, std::size_t count) {
  for (int i = 0; i < 600; ++i) {
    if (readings_of(gmlog::parse_log(read_file(path), LogFormat::kCsv)).size() >= count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(GmlogOnWindows, CtrlCEndsTheRunWithAStopRecordAndStatus130) {
  TempDir dir("win-e2e");
  std::string meter = dir.write("meter.toml", kTwoFields);
  GmsimServer sim({meter});
  WineComPort com16(16, sim.where());
  TmuxSession session(
      wine_command_line("gmlog", {"--device=COM16", "--channels=1,2", "--interval=0.05", "--plain",
                                  "--output=field.csv"}),
      {}, dir.path());
  ASSERT_TRUE(wait_for_readings(dir.path("field.csv"), 4));
  session.send_key("C-c");
  ASSERT_EQ(session.wait_for_exit(), 130);
  ParsedLog log = gmlog::parse_log(read_file(dir.path("field.csv")), LogFormat::kCsv);
  expect_whole_log(log, 130);
  EXPECT_EQ(log.records.back()["reason"], "interrupted (SIGINT)");
}

// gnuplot is not spawned on Windows: plot says so, and writes nothing.
TEST(GmlogOnWindows, PlotSaysItIsLinuxOnly) {
  TempDir dir("win-e2e");
  dir.write("field.csv", "");
  ChildResult run = run_windows("gmlog", {"plot", "field.csv", "--output=field.svg"}, dir.path());
  EXPECT_EQ(run.status, 69);
  EXPECT_EQ(run.err,
            "gmlog: plot is not available on Windows; copy the log to a Linux PC and run gmlog "
            "plot there, or open a CSV log in a spreadsheet\r\n");
  EXPECT_FALSE(e2e::file_exists(dir.path("field.svg")));
}

}  // namespace
}  // namespace gm::windows_e2e
