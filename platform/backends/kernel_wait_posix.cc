#include "platform/backends/kernel_wait_posix.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/interrupts.h"

namespace gm {
namespace {

// The descriptors one wait watches besides the self-pipe; every caller
// watches one at most.
constexpr nfds_t kMaxWatched = 7;

timespec as_timespec(std::chrono::nanoseconds timeout) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
  return ts;
}

}  // namespace

int wait_in_kernel(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout) {
  if (timeout.count() < 0) timeout = std::chrono::nanoseconds(0);
  if (count > kMaxWatched) {
    errno = EINVAL;
    return -1;
  }
  if (pending_interrupt() != 0) {
    errno = EINTR;
    return -1;
  }
  const int wake = interrupt_wake_fd();
  std::array<pollfd, kMaxWatched + 1> watched{};
  for (nfds_t i = 0; i < count; ++i) watched[i] = fds[i];
  const nfds_t total = count + (wake >= 0 ? 1 : 0);
  if (wake >= 0) watched[count] = pollfd{wake, POLLIN, 0};
  const timespec ts = as_timespec(timeout);
  for (;;) {
    int result = ppoll(watched.data(), total, &ts, interrupt_wait_mask());
    const int saved_errno = errno;
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = watched[i].revents;
    if (result > 0 && wake >= 0 && watched[count].revents != 0) {
      // An interrupt still pending keeps its byte, so that every other
      // thread about to wait wakes for it too.
      if (pending_interrupt() != 0) {
        errno = EINTR;
        return -1;
      }
      // The byte of an interrupt taken before this wait began: it woke
      // the wait at once, so the whole timeout is still to come.
      drain_interrupt_wake();
      --result;
      if (pending_interrupt() != 0) {
        errno = EINTR;
        return -1;
      }
      if (result == 0) continue;
    }
    errno = saved_errno;
    return result;
  }
}

void sleep_unless_interrupted(std::chrono::nanoseconds duration) {
  wait_in_kernel(nullptr, 0, duration);
}

}  // namespace gm
