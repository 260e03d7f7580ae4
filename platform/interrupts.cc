#include "platform/interrupts.h"

#include <pthread.h>

#include <atomic>

namespace gm {
namespace {

volatile std::sig_atomic_t g_pending = 0;
sigset_t g_wait_mask;
std::atomic<bool> g_installed{false};

extern "C" void on_interrupt(int signal_number) {
  if (g_pending == 0) g_pending = signal_number;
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

int pending_interrupt() { return g_pending; }

int take_interrupt() {
  int taken = g_pending;
  g_pending = 0;
  return taken;
}

void set_interrupt(int signal_number) { g_pending = signal_number; }

const sigset_t* interrupt_wait_mask() {
  if (!g_installed) pthread_sigmask(SIG_BLOCK, nullptr, &g_wait_mask);
  return &g_wait_mask;
}

}  // namespace gm
