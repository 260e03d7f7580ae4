// The interrupt signals as POSIX delivers them: handlers that raise the
// flag of interrupts.cc, and the mask that lets them through in ppoll().
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "platform/host/kernel_wait_posix.h"
#include "platform/interrupts.h"

namespace gm {
namespace {

sigset_t g_wait_mask;
std::atomic<bool> g_installed{false};
std::atomic<void (*)()> g_emergency_restore{nullptr};

extern "C" void on_interrupt(int signal_number) {
  if (pending_interrupt() == 0) {
    set_interrupt(signal_number);
    return;
  }
  // The first interrupt is still waiting: the program is stuck somewhere
  // that never looks at the flag. Give the terminal back and end here.
  if (void (*restore)() = g_emergency_restore.load()) restore();
  _exit(interrupt_exit_status(signal_number));
}

}  // namespace

void install_interrupt_handlers() {
  if (g_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or wait returns EINTR
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  pthread_sigmask(SIG_BLOCK, nullptr, &g_wait_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&g_wait_mask, sig);
}

void ignore_hangup() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
}

void set_emergency_restore(void (*restore)()) { g_emergency_restore.store(restore); }

const sigset_t* interrupt_wait_mask() {
  if (!g_installed) pthread_sigmask(SIG_BLOCK, nullptr, &g_wait_mask);
  return &g_wait_mask;
}

}  // namespace gm
