/*
 * Makes each wait a single ppoll() call between two changes of the calling thread's signal mask; a
 * plain sleep is the same wait with no descriptors.
 */
#include "platform/host/kernel_wait_posix.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/interrupts.h"

namespace gm {

int wait_in_kernel(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout) {
  if (timeout.count() < 0) timeout = std::chrono::nanoseconds(0);
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, sig);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  int result = -1;
  // Stands when ppoll() is skipped, so the caller sees an interrupted wait.
  int saved_errno = EINTR;
  if (pending_interrupt() == 0) {
    timespec ts{};
    // ppoll() refuses a tv_nsec of a whole second or more: 1.5 s splits into 1 and 500,000,000.
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    result = ppoll(fds, count, &ts, interrupt_wait_mask());
    saved_errno = errno;
  }
  // Restoring the mask delivers a signal that arrived after ppoll() woke.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Set last, because a handler run by the mask change may overwrite errno.
  errno = saved_errno;
  return result;
}

void sleep_unless_interrupted(std::chrono::nanoseconds duration) {
  wait_in_kernel(nullptr, 0, duration);
}

}  // namespace gm
