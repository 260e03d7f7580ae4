// The interrupt signals as POSIX delivers them: handlers that raise the
// flag of interrupts.cc and wake the kernel waits through the self-pipe,
// and the mask that lets them through in ppoll().
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/backends/kernel_wait_posix.h"
#include "platform/interrupts.h"

namespace gm {
namespace {

sigset_t g_wait_mask;
std::atomic<bool> g_installed{false};
std::atomic<void (*)()> g_emergency_restore{nullptr};
// The self-pipe: [0] watched by every kernel wait, [1] written by the
// handler. Both non-blocking: a full pipe already wakes every wait.
int g_wake_pipe[2] = {-1, -1};

void wake_kernel_waits() {
  if (g_wake_pipe[1] < 0) return;
  const int saved_errno = errno;  // the handler must leave errno as it found it
  const char byte = 0;
  [[maybe_unused]] ssize_t n = write(g_wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

extern "C" void on_interrupt(int signal_number) {
  if (pending_interrupt() == 0) {
    // The flag first: a wait woken by the byte finds it raised.
    set_interrupt(signal_number);
    wake_kernel_waits();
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
  // Without the pipe (no descriptors left) the waits still see the flag,
  // only a signal in the instant before a wait may then go unseen till
  // its timeout.
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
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

int interrupt_wake_fd() { return g_wake_pipe[0]; }

void drain_interrupt_wake() {
  if (g_wake_pipe[0] < 0) return;
  char bytes[64];
  while (read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

const sigset_t* interrupt_wait_mask() {
  if (!g_installed) pthread_sigmask(SIG_BLOCK, nullptr, &g_wait_mask);
  return &g_wait_mask;
}

}  // namespace gm
