// How the virtual UART over a pseudo-terminal spends its time:
//   quiet   1,000,000 empty status polls on a silent line at the default
//           poll period: the wall time they take (goal 1.0 s +/- 10 %) and
//           the CPU used meanwhile (goal at most 1 % of one core)
//   latency a byte written on the master side to the status poll that
//           sees it, for bytes sent at random moments (goal median <= 50 us),
//           beside a bare ppoll() and read on the same kind of line
// Prints the figures and whether each goal is met; exit status 1 when one
// is missed.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/host_serial_posix.h"
#include "platform/pc_com_ports.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint16_t kLsr = 0x3FD;
constexpr std::uint16_t kRbr = 0x3F8;

// The process's CPU time from the scheduler's own count, to the
// nanosecond; getrusage() here samples at the timer tick (4 ms), which is
// more than a third of the whole budget of 1 % of a second.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    char name[128];
    ptsname_r(master, name, sizeof name);
    slave = name;
  }
  ~Pty() { close(master); }
};

bool quiet_line() {
  Pty pty;
  gm::PcComPorts pc([&](int com) { return gm::open_host_serial(pty.slave, com); },
                    std::chrono::nanoseconds(1000));
  gm::PortIo& io = pc.port_io();
  io.in(kLsr);  // opens the line outside the measurement
  const double cpu_before = cpu_seconds();
  const auto start = Clock::now();
  int stray = 0;
  for (long polls = 0; polls < 1'000'000; ++polls) {
    if (io.in(kLsr)&0x0F) ++stray;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_before;
  const double percent = 100.0 * cpu / wall;
  const bool ok = wall >= 0.9 && wall <= 1.1 && percent <= 1.0 && stray == 0;
  std::printf(
      "quiet:   1,000,000 empty polls took %.3f s of wall time, %.4f s of CPU (%.2f %%)%s\n", wall,
      cpu, percent, ok ? "" : "  GOAL MISSED");
  return ok;
}

// Writes kBytes bytes to the master at random moments 1 to 4 ms apart and
// records when each was written.
constexpr int kBytes = 300;
class Writer {
 public:
  explicit Writer(int master) : thread_([this, master] { run(master); }) {}
  ~Writer() { thread_.join(); }
  std::int64_t written(int i) const { return written_[i].load(); }

 private:
  void run(int master) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause_us(1000, 4000);
    for (int i = 0; i < kBytes; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
      written_[i] = Clock::now().time_since_epoch().count();
      const char byte = 'A';
      if (write(master, &byte, 1) != 1) std::perror("write");
    }
  }
  std::vector<std::atomic<std::int64_t>> written_ = std::vector<std::atomic<std::int64_t>>(kBytes);
  std::thread thread_;
};

struct Spread {
  double median, p90, max;
};
Spread spread(std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.back()};
}

// The same bytes seen by the virtual UART's status polls.
Spread uart_latency() {
  Pty pty;
  gm::PcComPorts pc([&](int com) { return gm::open_host_serial(pty.slave, com); },
                    std::chrono::nanoseconds(1000));
  gm::PortIo& io = pc.port_io();
  io.in(kLsr);
  std::vector<double> micros;
  Writer writer(pty.master);
  for (int i = 0; i < kBytes; ++i) {
    while (!(io.in(kLsr)&0x01)) {
    }
    const auto seen = Clock::now().time_since_epoch().count();
    io.in(kRbr);
    micros.push_back(double(seen - writer.written(i)) / 1000.0);
  }
  return spread(micros);
}

// What this machine allows without spinning: a bare ppoll() on the slave
// and a read, nothing else.
Spread bare_latency() {
  Pty pty;
  const int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  std::vector<double> micros;
  Writer writer(pty.master);
  for (int i = 0; i < kBytes; ++i) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    while (ppoll(&p, 1, nullptr, nullptr) != 1 || read(fd, &byte, 1) != 1) {
    }
    const auto seen = Clock::now().time_since_epoch().count();
    micros.push_back(double(seen - writer.written(i)) / 1000.0);
  }
  close(fd);
  return spread(micros);
}

bool latency() {
  const Spread bare = bare_latency();
  const Spread uart = uart_latency();
  const bool ok = uart.median <= 50.0;
  std::printf("latency: %d bytes, median %.1f us, 90th percentile %.1f us, max %.1f us%s\n", kBytes,
              uart.median, uart.p90, uart.max, ok ? "" : "  GOAL MISSED");
  std::printf(
      "         bare ppoll and read: median %.1f us, 90th percentile %.1f us, max %.1f us\n",
      bare.median, bare.p90, bare.max);
  return ok;
}

}  // namespace

int main() {
  const bool quiet_ok = quiet_line();
  const bool latency_ok = latency();
  return quiet_ok && latency_ok ? 0 : 1;
}
