#include "platform/interrupts.h"

#include <csignal>

namespace gm {
namespace {

// Written by the host's signal or console handler, read by the polls and
// waits: a sig_atomic_t is all such a handler may touch.
volatile std::sig_atomic_t g_pending = 0;

}  // namespace

int pending_interrupt() { return g_pending; }

int take_interrupt() {
  int taken = g_pending;
  g_pending = 0;
  return taken;
}

void set_interrupt(int signal_number) { g_pending = signal_number; }

}  // namespace gm
