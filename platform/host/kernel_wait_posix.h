// Sleeping in the kernel so that an interrupt (SIGINT, SIGTERM, SIGHUP)
// ends the sleep at once, for the POSIX backends.
//
// The three signals are blocked while the pending flag is checked and let
// through only inside ppoll(), so a signal that lands just before the wait
// cannot be missed and leave the program asleep for the whole timeout.
#pragma once

#include <poll.h>

#include <chrono>
#include <csignal>

namespace gm {

// Waits on `fds` (`count` may be 0: a plain sleep) for up to `timeout`.
// Returns ppoll()'s result: the number of descriptors with events, 0 when
// the timeout passed, -1 with errno set (EINTR when a signal ended it).
// Returns -1 with errno EINTR at once, without waiting, when an interrupt
// is already pending. A negative timeout counts as 0.
int wait_in_kernel(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout);

// The signal mask to use in ppoll(): the current mask with the three
// interrupt signals removed.
const sigset_t* interrupt_wait_mask();

}  // namespace gm
