// gmlog's live display end to end: the built program on a pseudo-terminal
// that the test holds, so it can stop the terminal's output as Ctrl-S does
// and read every byte the display wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gmlog/log_reader.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

using gmlog::LogFormat;
using gmlog::ParsedLog;
using gmlog::Record;

// gmlog with a pseudo-terminal as its controlling terminal and all three
// standard descriptors; everything it writes there is collected. The
// child is killed at the end if it is still running.
class GmlogOnTerminal {
 public:
  GmlogOnTerminal(const std::vector<std::string>& arguments, const std::string& directory) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::vector<std::string> argv = {built_program("gmlog")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int tty = ::open(name, O_RDWR);  // becomes the controlling terminal
      if (tty < 0 || chdir(directory.c_str()) != 0) _exit(127);
      for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    reader_ = std::thread([this] { collect(); });
  }
  ~GmlogOnTerminal() {
    if (pid_ > 0) {
      resume_output();
      kill(pid_, SIGKILL);
      wait_child(pid_);
    }
    done_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  GmlogOnTerminal(const GmlogOnTerminal&) = delete;
  GmlogOnTerminal& operator=(const GmlogOnTerminal&) = delete;

  // Output to the terminal stopped and started again, as Ctrl-S and Ctrl-Q.
  void stop_output() { EXPECT_EQ(tcflow(slave_, TCOOFF), 0); }
  void resume_output() { tcflow(slave_, TCOON); }

  // Everything the program wrote to the terminal so far.
  std::string seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Waits up to 10 s for `text` on the terminal.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (seen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int wait() {
    int status = wait_child(pid_);
    pid_ = -1;
    return status;
  }

 private:
  void collect() {
    while (!done_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  std::atomic<bool> done_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string seen_;
};

std::vector<Record> of_type(const std::vector<Record>& records, const std::string& type) {
  std::vector<Record> chosen;
  for (const Record& r : records) {
    if (r["type"] == type) chosen.push_back(r);
  }
  return chosen;
}

// Waits up to `seconds` for the log's stop record: the log then, parsed.
ParsedLog wait_for_stop(const std::string& path, int seconds) {
  ParsedLog log;
  for (int i = 0; i < seconds * 20; ++i) {
    log = gmlog::parse_log(read_file(path), LogFormat::kJsonl);
    if (!log.records.empty() && log.records.back()["type"] == "stop") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return log;
}

TEST(GmlogDisplay, AStalledTerminalDelaysNoReading) {
  TempDir dir("gmlog-display");
  std::string meter = dir.write("meter.toml", R"([[channel]]
field = { constant = 1000.0 }
[channel.probe]
)");
  std::string output = dir.path("field.jsonl");
  // 30 readings 0.1 s apart: 3 s, nearly all with the terminal stopped.
  GmlogOnTerminal gmlog({"--sim=" + meter, "--interval=0.1", "--count=30", "--output=" + output},
                        dir.path());
  ASSERT_TRUE(gmlog.wait_for("ch1")) << gmlog.seen();
  gmlog.stop_output();
  ParsedLog log = wait_for_stop(output, 10);
  gmlog.resume_output();
  EXPECT_EQ(gmlog.wait(), 0) << gmlog.seen();
  if (log.records.empty() || log.records.back()["type"] != "stop") {
    log = gmlog::parse_log(read_file(output), LogFormat::kJsonl);
  }
  ASSERT_EQ(log.error, "");
  const Record& stop = log.records.back();
  ASSERT_EQ(stop["type"], "stop");
  EXPECT_EQ(stop["overruns"], 0);

  // Reading n (from 1) is due at (n - 1) x 0.1 s on the run's clock and is
  // taken within its own slot.
  std::vector<Record> readings = of_type(log.records, "reading");
  ASSERT_EQ(readings.size(), 30u);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Record& r = readings[i];
    EXPECT_EQ(r["seq"], i + 1);
    double due = 0.1 * static_cast<double>(i);
    EXPECT_GE(r["t"].get<double>(), due - 0.001) << r.dump();
    EXPECT_LT(r["t"].get<double>(), due + 0.08) << r.dump();
  }
}

TEST(GmlogDisplay, EnteringAndLeavingTheBandShowAndRing) {
  // 100 G plus a 20 G sine of 4 s, read every 50 ms for 2.5 s: above 110 G
  // from 1/3 s (sine 0.5) to 5/3 s, back to 108 G (the 2 G hysteresis,
  // sine 0.4) near 1.74 s. One entry and one exit, each with the bell.
  TempDir dir("gmlog-display");
  std::string meter = dir.write("meter.toml", R"([[channel]]
field = { constant = 100.0, sine_amplitude = 20.0, sine_period = 4 }
[channel.probe]
)");
  std::string output = dir.path("field.jsonl");
  GmlogOnTerminal gmlog({"--sim=" + meter, "--interval=0.05", "--count=50", "--limit=1:50:110:2",
                         "--output=" + output},
                        dir.path());
  ASSERT_EQ(gmlog.wait(), 0) << gmlog.seen();
  std::string screen = gmlog.seen();
  ASSERT_EQ(std::count(screen.begin(), screen.end(), '\a'), 2) << screen;
  std::size_t entered = screen.find('\a');
  std::size_t left = screen.rfind('\a');
  EXPECT_EQ(screen.substr(0, entered).find("ALARM"), std::string::npos);
  EXPECT_NE(screen.substr(entered, left - entered).find("ALARM"), std::string::npos);
  EXPECT_EQ(screen.substr(left).find("ALARM"), std::string::npos);

  std::vector<std::string> kinds;
  for (const Record& e :
       of_type(gmlog::parse_log(read_file(output), LogFormat::kJsonl).records, "event")) {
    kinds.push_back(e["kind"].get<std::string>());
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"alarm_enter", "alarm_leave"}));
}

// The pid a session's command wrote to `path` before it made itself gmlog
// (exec), or -1.
pid_t pid_in(const std::string& path) {
  std::ifstream in(path);
  pid_t pid = -1;
  in >> pid;
  return pid;
}

TEST(GmlogDisplay, AClosedTerminalEndsTheRunUnlessToldToOutliveIt) {
  // The terminal goes as when an ssh connection drops (the tmux server
  // killed), with or without the SIGHUP that the kernel sends once the
  // session's shell has gone (the session's wrapper outlives it here),
  // while a reading is under way (every reply 150 ms late): by default the
  // run ends as SIGHUP ends it, the panel unlocked and the stop record
  // written, long before its duration; with --no-hangup the logging goes
  // on to the end of its duration.
  const struct {
    const char* extra;
    bool sighup;
    const char* duration;
    int status;
    const char* reason;
  } cases[] = {{"", false, "--duration=20", 129, "interrupted (SIGHUP)"},
               {"", true, "--duration=20", 129, "interrupted (SIGHUP)"},
               {" --no-hangup", true, "--duration=3", 0, "duration reached"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + (c.sighup ? " with SIGHUP" : ""));
    TempDir dir("gmlog-display");
    std::string meter = dir.write("meter.toml", R"([[channel]]
field = { constant = 40.0 }
[channel.probe]
[[faults.reply]]
kind = "slow"
command = "ME"
delay_ms = 150
)");
    std::string output = dir.path("field.jsonl");
    std::string meter_log = dir.path("meter.jsonl");
    std::string pid_file = dir.path("pid");
    TmuxSession session("echo $$ > " + pid_file + " && exec " + built_program("gmlog") +
                            " --sim=" + meter + " --interval=0.25 --lock " + c.duration + c.extra +
                            " --output=" + output,
                        {{"GM_SIM_LOG", meter_log}});
    ASSERT_TRUE(session.wait_for_text("ch1"));
    ASSERT_TRUE(wait_for_trace_lines(meter_log, 4));
    pid_t pid = pid_in(pid_file);
    session.hang_up();
    if (c.sighup && pid > 0) kill(pid, SIGHUP);
    std::optional<int> status = session.wait_for_exit(std::chrono::seconds(30));
    if (!status && pid > 0) kill(pid, SIGKILL);  // left running (spinning, once): not for ever
    EXPECT_EQ(status, c.status);
    if (status != c.status) continue;
    ParsedLog log = gmlog::parse_log(read_file(output), LogFormat::kJsonl);
    ASSERT_EQ(log.error, "");
    const Record& stop = log.records.back();
    ASSERT_EQ(stop["type"], "stop");
    EXPECT_EQ(stop["reason"], c.reason);
    EXPECT_EQ(stop["exit_status"], c.status);
    std::vector<Record> readings = of_type(log.records, "reading");
    ASSERT_FALSE(readings.empty());
    if (c.status == 0) {
      // Read to the end: the last slot of 3 s is at 2.75 s.
      EXPECT_GE(readings.back()["t"].get<double>(), 2.7);
    } else {
      EXPECT_LT(stop["t"].get<double>(), 20.0);
    }
    std::vector<std::string> commands = traced_commands(meter_log);
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.front(), "LO2");
    EXPECT_EQ(commands.back(), "LO1");
  }
}

// The heights of a chart's columns in eighths of a row, from its rows
// (top first) as the pane shows them: each after the five spaces of the
// margin, a UTF-8 block (U+2581 to U+2588: one to eight eighths) or a
// space per column.
std::vector<int> column_heights(const std::vector<std::string>& rows) {
  std::vector<int> heights;
  for (const std::string& row : rows) {
    std::size_t column = 0;
    for (std::size_t at = 5; at < row.size(); ++column) {
      int eighths = 0;
      if (row[at] == ' ') {
        at += 1;
      } else {
        // E2 96 81 .. E2 96 88
        eighths = static_cast<unsigned char>(row[at + 2]) - 0x80;
        at += 3;
      }
      if (heights.size() <= column) heights.resize(column + 1, 0);
      heights[column] += eighths;
    }
  }
  return heights;
}

TEST(GmlogDisplay, TheChartRunsOldestToNewestAndTheLastFrameComesFirst) {
  // A field rising 10 G a second, read 120 times on an 80-column pane: the
  // chart's 74 columns (80 less the margin of five and one) hold the last
  // 74 readings, so the ring has wrapped; oldest on the left, the columns
  // rise left to right, and the axis line above says the lowest and the
  // highest of those 74 readings and the latest. The run's last frame
  // shows all 120 readings, and the summary follows it below the chart
  // rather than being drawn over. The first line keeps, at 80 columns,
  // the end of a long log path and the keys.
  TempDir dir("gmlog-display");
  std::string meter = dir.write("meter.toml", R"([[channel]]
field = { constant = 10.0, drift_per_hour = 36000.0 }
[channel.probe]
)");
  const std::string name = "field-log-of-the-magnet-hall-3-january.csv";
  TmuxSession session(built_program("gmlog") + " --sim=" + meter +
                          " --interval=0.01 --count=120 --output=" + dir.path(name),
                      {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
  ASSERT_EQ(session.wait_for_exit(), 0) << session.capture();
  std::string screen = session.capture();
  std::vector<std::string> rows = text_lines(screen);
  // The log file and keys, device, counts, the channel's two lines, the
  // axis, eight chart rows, the summary.
  ASSERT_GE(rows.size(), 15u) << screen;
  // 79 columns (the last one kept free): "logging to ..." (14), the path's
  // last 49 characters (its file name whole), two spaces and the keys (16).
  const std::string path = dir.path(name);
  EXPECT_EQ(rows[0], "logging to ..." + path.substr(path.size() - 49) + "  m mark  q quit")
      << screen;
  EXPECT_EQ(rows[4].rfind("     n 120  min ", 0), 0u) << screen;

  // The axis from the log's own values: the last 74 readings.
  std::vector<Record> readings =
      of_type(gmlog::parse_log(read_file(dir.path(name)), LogFormat::kCsv).records, "reading");
  ASSERT_EQ(readings.size(), 120u);
  auto text = [](const Record& r) {
    std::ostringstream out;
    out << r["value"].get<double>();
    return out.str();
  };
  EXPECT_EQ(rows[5], "     axis " + text(readings[120 - 74]) + " to " + text(readings.back()) +
                         " G  latest " + text(readings.back()) + " G")
      << screen;

  EXPECT_EQ(rows[14].rfind("gmlog: count reached after 120 readings (0 failed)", 0), 0u) << screen;
  std::vector<int> heights = column_heights({rows.begin() + 6, rows.begin() + 14});
  ASSERT_EQ(heights.size(), 74u) << screen;
  for (std::size_t i = 1; i < heights.size(); ++i)
    EXPECT_GE(heights[i], heights[i - 1]) << "column " << i << "\n" << screen;
  EXPECT_EQ(heights.front(), 1) << screen;  // the lowest of the chart's 64 eighths
  EXPECT_EQ(heights.back(), 64) << screen;
}

// Polls `session` until `shown` holds for its screen's rows; fails with
// the last screen after 20 s.
testing::AssertionResult shows(TmuxSession& session,
                               const std::function<bool(const std::vector<std::string>&)>& shown) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string screen;
  do {
    screen = session.capture();
    if (shown(text_lines(screen))) return testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return testing::AssertionFailure() << "the screen did not come:\n" << screen;
}

TEST(GmlogDisplay, TheDisplayFollowsTheTerminalsSize) {
  // One channel read five times a second, its window dragged from 132x43
  // to 80x25, back to 132x43, then to 30x5 and back to 80x25. At each size
  // the frame is laid out anew on a cleared screen: the first line is the
  // log file and the keys, the chart is the width less the margin of five
  // and one (126 or 74 columns, the newest column at its right end), and
  // no chart row wraps onto the next. Below the least size (40 columns,
  // six rows for one channel) the screen has one line saying so, cut to
  // the width less one, and the readings go on meanwhile; q ends the run
  // as an interrupt does (130).
  TempDir dir("gmlog-display");
  std::string meter = dir.write("meter.toml", R"([[channel]]
field = { constant = 10.0, drift_per_hour = 36000.0 }
[channel.probe]
)");
  TmuxSession session(built_program("gmlog") + " --sim=" + meter +
                          " --interval=0.2 --duration=120 --output=" + dir.path("field.csv"),
                      {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, "", 132, 43);
  // The channel's two lines, its axis, then eight chart rows; nothing after them.
  auto laid_out_for = [](std::size_t chart_columns) {
    return [chart_columns](const std::vector<std::string>& rows) {
      if (rows.size() != 14 || rows[0].rfind("logging to ", 0) != 0) return false;
      if (rows[0].size() < 14 || rows[0].substr(rows[0].size() - 14) != "m mark  q quit")
        return false;
      if (rows[5].rfind("     axis ", 0) != 0) return false;
      return column_heights({rows.begin() + 6, rows.end()}).size() == chart_columns;
    };
  };
  ASSERT_TRUE(shows(session, laid_out_for(126)));
  session.resize(80, 25);
  EXPECT_TRUE(shows(session, laid_out_for(74)));
  session.resize(132, 43);
  EXPECT_TRUE(shows(session, laid_out_for(126)));

  session.resize(30, 5);
  EXPECT_TRUE(shows(session, [](const std::vector<std::string>& rows) {
    return rows.size() == 1 && rows[0] == "window too small for the disp";  // 29 columns
  }));
  std::size_t readings_when_small =
      of_type(gmlog::parse_log(read_file(dir.path("field.csv")), LogFormat::kCsv).records,
              "reading")
          .size();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  session.resize(80, 25);
  EXPECT_TRUE(shows(session, laid_out_for(74)));
  session.send_keys("q");
  ASSERT_EQ(session.wait_for_exit(), 130) << session.capture();
  std::size_t readings =
      of_type(gmlog::parse_log(read_file(dir.path("field.csv")), LogFormat::kCsv).records,
              "reading")
          .size();
  EXPECT_GT(readings, readings_when_small);
}

}  // namespace
}  // namespace gm::e2e
