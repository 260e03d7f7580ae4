// The interrupt flag and the signals behind it are process-wide: these
// tests have their own binary. A wait that an interrupt fails to end hangs
// for minutes, and the test's timeout reports it.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/host_serial_posix.h"
#include "platform/interrupts.h"
#include "platform/uart8250.h"
#include "tests/platform/pty_pair.h"
#include "tests/platform/scripted_line.h"

namespace gm {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr unsigned kTenMinutes = 600'000;

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    install_interrupt_handlers();
    take_interrupt();
  }
  void TearDown() override { take_interrupt(); }

  // Sends `sig` to the process from a thread that blocks it, so that the
  // test's own thread, asleep in the kernel, is the one that takes it.
  static std::thread signal_soon(int sig) {
    return std::thread([sig] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      std::this_thread::sleep_for(milliseconds(50));
      kill(getpid(), sig);
    });
  }
};

TEST_F(Interrupts, PendingFlagEndsADelayAtOnce) {
  set_interrupt(SIGINT);
  SystemClock().delay(kTenMinutes);
  EXPECT_EQ(take_interrupt(), SIGINT);
  EXPECT_EQ(pending_interrupt(), 0);
}

TEST_F(Interrupts, SignalWakesADelay) {
  std::thread sender = signal_soon(SIGTERM);
  SystemClock().delay(kTenMinutes);
  sender.join();
  EXPECT_EQ(pending_interrupt(), SIGTERM);
}

TEST_F(Interrupts, SignalWakesAWaitOnASilentLine) {
  testing::PtyPair pty;
  LineOpenResult opened = open_host_serial(pty.slave_path(), 0);
  ASSERT_TRUE(opened.line);
  std::thread sender = signal_soon(SIGHUP);
  opened.line->wait_for_input(milliseconds(kTenMinutes));
  sender.join();
  EXPECT_EQ(pending_interrupt(), SIGHUP);
  EXPECT_FALSE(opened.line->lost());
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
