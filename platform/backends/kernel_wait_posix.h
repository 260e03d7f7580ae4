// Sleeping in the kernel so that an interrupt (SIGINT, SIGTERM, SIGHUP)
// ends the sleep at once, for the POSIX backends.
//
// The handlers raise the pending flag and then write a byte to a pipe
// (the self-pipe) that every wait watches beside its own descriptors. A
// signal that lands after the flag was looked at but before the wait
// began leaves that byte, so the wait wakes at once instead of sleeping
// out its timeout; and no wait touches the signal mask itself, so an
// exchange costs no system calls beyond its ppoll().
#pragma once

#include <poll.h>

#include <chrono>
#include <csignal>

namespace gm {

// Waits on `fds` (`count` may be 0: a plain sleep; above 7 it fails with
// EINVAL) for up to `timeout`.
// Returns ppoll()'s result: the number of descriptors of `fds` with
// events, 0 when the timeout passed, -1 with errno set (EINTR when an
// interrupt ended it). Returns -1 with errno EINTR at once, without
// waiting, when an interrupt is already pending. A negative timeout
// counts as 0.
int wait_in_kernel(pollfd* fds, nfds_t count, std::chrono::nanoseconds timeout);

// The signal mask to use in ppoll(): the current mask with the three
// interrupt signals removed, so a thread that blocks them still wakes.
const sigset_t* interrupt_wait_mask();

// The read end of the self-pipe, or -1 before install_interrupt_handlers():
// readable once an interrupt has come since the last drain.
int interrupt_wake_fd();

// Empties the self-pipe; never blocks.
void drain_interrupt_wake();

}  // namespace gm
