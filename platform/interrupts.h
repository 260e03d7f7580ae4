// SIGINT, SIGTERM and SIGHUP as a flag that the programs act on.
//
// The handlers only record the signal; the next poll or wait sees it
// (pending_interrupt()), so a program can send one last bounded command
// (leave test mode, unlock, go to local) before it restores the terminal
// and ends with 128 + the signal number. Kernel waits wake at once when an
// interrupt comes, also one that lands just before the wait begins (on
// POSIX through a pipe the handler writes, host/kernel_wait_posix.h).
//
// The flag itself (pending, take, set) is plain state that any code may
// read; installing the handlers and sleeping are the host backend's.
#pragma once

#include <chrono>

namespace gm {

// Installs the three handlers (without SA_RESTART). Safe to call twice.
void install_interrupt_handlers();

// From now on SIGHUP is ignored, as under nohup: for a run that must
// outlive its terminal. Call it after install_interrupt_handlers(). Nothing
// on a host without SIGHUP.
void ignore_hangup();

// Called by the handler when a second interrupt comes while the first is
// still pending (the program is not getting to it): `restore` gives the
// terminal back using only async-signal-safe calls, then the process ends
// at once with _exit(128 + the signal). nullptr: no restore, still the end.
void set_emergency_restore(void (*restore)());

// The signal number of the first interrupt not yet taken, or 0.
int pending_interrupt();

// Takes the pending interrupt: returns its signal number (or 0) and clears
// the flag, so that the last bounded command can run; a second signal sets
// it again and cuts that command short.
int take_interrupt();

// Raises the flag as the handler would; for tests and for code that wants
// to end the run the same way.
void set_interrupt(int signal_number);

// The exit status that tells a run ended by `signal_number`: 129 SIGHUP,
// 130 SIGINT, 143 SIGTERM.
inline int interrupt_exit_status(int signal_number) { return 128 + signal_number; }

// Sleeps in the kernel for `duration`, returning early once an interrupt
// is pending (at once when one already is). A negative duration counts as 0.
void sleep_unless_interrupted(std::chrono::nanoseconds duration);

}  // namespace gm
