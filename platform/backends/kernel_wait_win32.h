// Sleeping in the kernel so that an interrupt (Ctrl-C, Ctrl-Break, the
// console window closing) ends the sleep at once, for the Win32 backends.
//
// The console's control handler (interrupts_win32.cc) sets one event while
// an interrupt is pending; every wait here includes it.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace gm {

// The manual-reset event that the console's control handler sets when it
// raises the interrupt flag; a wait clears it once the flag is taken.
HANDLE interrupt_event();

inline constexpr int kWaitTimedOut = -1;
inline constexpr int kWaitInterrupted = -2;
inline constexpr int kWaitFailed = -3;

// Waits until one of `handles` (`count` may be 0: a plain sleep, at most
// 63 handles) is signalled, `timeout` has passed or an interrupt is
// pending. Returns the index of the signalled handle, kWaitTimedOut,
// kWaitInterrupted (at once, without waiting, when an interrupt is already
// pending) or kWaitFailed (a handle that cannot be waited on). A timeout
// is rounded up to whole milliseconds; a negative one counts as 0.
int wait_in_kernel(const HANDLE* handles, DWORD count, std::chrono::nanoseconds timeout);

// The words Windows has for `error` (from GetLastError()), without the
// full stop and line end it ends them with: "Access is denied".
std::string windows_error_text(DWORD error);

}  // namespace gm
