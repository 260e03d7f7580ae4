// The console's control events as interrupts: the handler runs on a
// thread of its own that Windows starts for each event, raises the flag of
// interrupts.cc with the event's signal number and sets the event that
// every kernel wait includes (kernel_wait_win32.h).
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/backends/kernel_wait_win32.h"
#include "platform/interrupts.h"

namespace gm {
namespace {

constexpr int kSigHup = 1;
constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;
// Windows ends the process once the handler of a close, logoff or
// shutdown returns, and at the latest after about five seconds: the
// handler waits this long for the program to send its last command and
// end by itself.
constexpr DWORD kCloseGraceMs = 4500;

std::atomic<bool> g_installed{false};
std::atomic<void (*)()> g_emergency_restore{nullptr};

int signal_for(DWORD control) {
  switch (control) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return kSigInt;
    case CTRL_CLOSE_EVENT:
      return kSigHup;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return kSigTerm;
    default:
      return 0;
  }
}

BOOL WINAPI on_control(DWORD control) {
  const int signal_number = signal_for(control);
  if (signal_number == 0) return FALSE;
  if (pending_interrupt() == 0) {
    // The flag first, then the event: a wait that finds the event stale
    // looks at the flag again after resetting it (kernel_wait_win32.cc).
    set_interrupt(signal_number);
    SetEvent(interrupt_event());
    if (signal_number != kSigInt) Sleep(kCloseGraceMs);
    return TRUE;
  }
  // The first interrupt is still waiting: the program is stuck somewhere
  // that never looks at the flag. Give the console back and end here.
  if (void (*restore)() = g_emergency_restore.load()) restore();
  std::_Exit(interrupt_exit_status(signal_number));
}

}  // namespace

HANDLE interrupt_event() {
  // Manual reset: it stays set while the interrupt is pending, so every
  // wait that starts then ends at once.
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void install_interrupt_handlers() {
  if (g_installed.exchange(true)) return;
  interrupt_event();
  SetConsoleCtrlHandler(on_control, TRUE);
}

// Windows ends a process whose console closes, whatever its handler does:
// there is no hang-up to outlive.
void ignore_hangup() {}

void set_emergency_restore(void (*restore)()) { g_emergency_restore.store(restore); }

void sleep_unless_interrupted(std::chrono::nanoseconds duration) {
  wait_in_kernel(nullptr, 0, duration);
}

}  // namespace gm
