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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gmlog/log_reader.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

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

}  // namespace
}  // namespace gm::e2e
