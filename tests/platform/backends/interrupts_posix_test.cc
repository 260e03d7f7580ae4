// The interrupt flag and the signals behind it are process-wide: these
// tests have their own binary.
//
// A signal is sent only once the test's thread is asleep in ppoll(), so
// the test shows that the signal wakes the wait (and not that a flag
// raised before it was seen). Each wait is given 20 s and must end well
// inside 10: a wait that the signal did not end fails the test instead of
// hanging it.
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/backends/host_serial_posix.h"
#include "platform/interrupts.h"
#include "platform/uart8250.h"
#include "tests/platform/pty_pair.h"
#include "tests/platform/scripted_line.h"

namespace gm {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr unsigned kBoundMs = 20'000;
constexpr std::chrono::seconds kWellInside{10};

// Whether thread `tid` of this process is blocked in ppoll() now.
bool asleep_in_ppoll(pid_t tid) {
  std::ifstream syscall_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  syscall_file >> number;
  return number == SYS_ppoll;
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    install_interrupt_handlers();
    take_interrupt();
  }
  void TearDown() override { take_interrupt(); }

  // Sends `sig` to the test's own thread once that thread is asleep in
  // the kernel, from a thread that blocks every signal.
  static std::thread signal_when_asleep(int sig) {
    const pid_t sleeper = gettid();
    return std::thread([sig, sleeper] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      for (int i = 0; i < 10'000 && !asleep_in_ppoll(sleeper); ++i) {
        std::this_thread::sleep_for(milliseconds(1));
      }
      syscall(SYS_tgkill, getpid(), sleeper, sig);
    });
  }
};

TEST_F(Interrupts, PendingFlagEndsADelayAtOnce) {
  set_interrupt(SIGINT);
  const auto start = std::chrono::steady_clock::now();
  HostClock host;
  SystemClock(host).delay(kBoundMs);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellInside);
  EXPECT_EQ(take_interrupt(), SIGINT);
  EXPECT_EQ(pending_interrupt(), 0);
}

TEST_F(Interrupts, SignalWakesADelay) {
  std::thread sender = signal_when_asleep(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  HostClock host;
  SystemClock(host).delay(kBoundMs);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellInside);
  sender.join();
  EXPECT_EQ(pending_interrupt(), SIGTERM);
}

TEST_F(Interrupts, SignalWakesAWaitOnASilentLine) {
  testing::PtyPair pty;
  LineOpenResult opened = open_host_serial(pty.slave_path(), 0);
  ASSERT_TRUE(opened.line);
  std::thread sender = signal_when_asleep(SIGHUP);
  const auto start = std::chrono::steady_clock::now();
  opened.line->wait_for_input(milliseconds(kBoundMs));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWellInside);
  sender.join();
  EXPECT_EQ(pending_interrupt(), SIGHUP);
  EXPECT_FALSE(opened.line->lost());
}

// The wake-up a signal leaves for the kernel waits outlives the interrupt
// it stands for: once the program has taken that interrupt, the next wait
// must still sleep until its device has something, not end at once as if
// the device had spoken.
TEST_F(Interrupts, AWaitAfterATakenInterruptSleepsUntilItsDeviceSpeaks) {
  testing::PtyPair pty;
  LineOpenResult opened = open_host_serial(pty.slave_path(), 0);
  ASSERT_TRUE(opened.line);
  raise(SIGINT);  // handled on this thread before raise() returns
  ASSERT_EQ(take_interrupt(), SIGINT);
  const pid_t sleeper = gettid();
  std::thread writer([&pty, sleeper] {
    for (int i = 0; i < 10'000 && !asleep_in_ppoll(sleeper); ++i) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    pty.write_master("x");
  });
  opened.line->wait_for_input(milliseconds(kBoundMs));
  writer.join();
  std::optional<ReceivedChar> c = opened.line->receive_buffered();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->value, 'x');
  EXPECT_EQ(pending_interrupt(), 0);
}

// Ten million empty polls of 1 us are ten seconds of quiet; with an
// interrupt pending they pass without sleeping, so the program soon gets
// back to where it checks the flag.
TEST_F(Interrupts, PendingFlagRunsPollBudgetsOutWithoutSleeping) {
  testing::ScriptedLine line;
  Uart8250 uart(&line, nanoseconds(1000));
  set_interrupt(SIGINT);
  for (long i = 0; i < 10'000'000; ++i) ASSERT_EQ(uart.read(kUartLsr), 0x60);
  EXPECT_EQ(line.input_waits_, 0);
}

}  // namespace
}  // namespace gm
