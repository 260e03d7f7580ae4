// The interrupt flag over the console's control events, and the kernel
// wait that an interrupt ends. The process's interrupt state is its own
// here: this binary holds no other tests.
#include <windows.h>

#include <chrono>
#include <thread>

#include "gtest/gtest.h"
#include "platform/backends/kernel_wait_win32.h"
#include "platform/interrupts.h"

namespace gm {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kSigInt = 2;
// Long enough that a wait that is not cut short fails the test by time.
constexpr auto kLongWait = std::chrono::seconds(30);

class InterruptsWin32 : public ::testing::Test {
 protected:
  void SetUp() override { take_interrupt(); }
  void TearDown() override { take_interrupt(); }
};

// A console of the test's own, so that Ctrl-C can be raised in it.
bool attach_a_console() {
  FreeConsole();
  return AllocConsole() != 0;
}

TEST_F(InterruptsWin32, CtrlCIsSigintAndEndsAWaitAtOnce) {
  ASSERT_TRUE(attach_a_console()) << "no console: " << GetLastError();
  install_interrupt_handlers();
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  const auto start = steady_clock::now();
  EXPECT_EQ(wait_in_kernel(nullptr, 0, kLongWait), kWaitInterrupted);
  EXPECT_LT(steady_clock::now() - start, kLongWait / 2);
  EXPECT_EQ(pending_interrupt(), kSigInt);
  EXPECT_EQ(take_interrupt(), kSigInt);
  EXPECT_EQ(pending_interrupt(), 0);
  EXPECT_EQ(wait_in_kernel(nullptr, 0, milliseconds(20)), kWaitTimedOut)
      << "the handler's event is no interrupt once the flag is taken";
}

TEST_F(InterruptsWin32, TakenInterruptNoLongerEndsWaits) {
  set_interrupt(kSigInt);
  EXPECT_EQ(wait_in_kernel(nullptr, 0, kLongWait), kWaitInterrupted) << "pending: at once";
  take_interrupt();
  EXPECT_EQ(wait_in_kernel(nullptr, 0, milliseconds(20)), kWaitTimedOut);
}

TEST_F(InterruptsWin32, CtrlCDuringASleepEndsIt) {
  ASSERT_TRUE(attach_a_console()) << "no console: " << GetLastError();
  install_interrupt_handlers();
  std::thread presser([] {
    std::this_thread::sleep_for(milliseconds(50));
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  });
  const auto start = steady_clock::now();
  sleep_unless_interrupted(kLongWait);
  const auto slept = steady_clock::now() - start;
  presser.join();
  EXPECT_LT(slept, kLongWait / 2);
  EXPECT_EQ(pending_interrupt(), kSigInt);
}

TEST_F(InterruptsWin32, WaitTellsWhichHandleWasSignalled) {
  HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                      CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  EXPECT_EQ(wait_in_kernel(events, 2, milliseconds(10)), kWaitTimedOut);
  SetEvent(events[1]);
  EXPECT_EQ(wait_in_kernel(events, 2, kLongWait), 1);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
}

}  // namespace
}  // namespace gm
