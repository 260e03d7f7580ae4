#include "platform/backends/kernel_wait_win32.h"

#include <timeapi.h>

#include "platform/interrupts.h"

namespace gm {
namespace {

// Windows wakes sleepers on its timer tick, 15.6 ms unless a program asks
// for a finer one; the polls' short sleeps need milliseconds. Asked once,
// for the life of the process.
void ask_for_millisecond_timer() {
  static const bool asked = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)asked;
}

}  // namespace

int wait_in_kernel(const HANDLE* handles, DWORD count, std::chrono::nanoseconds timeout) {
  if (pending_interrupt() != 0) return kWaitInterrupted;
  // A set event with the flag clear is left from an interrupt taken since
  // (take_interrupt() is plain state): clear it, then look at the flag
  // again, as the handler raises the flag before it sets the event.
  if (WaitForSingleObject(interrupt_event(), 0) == WAIT_OBJECT_0) {
    ResetEvent(interrupt_event());
    if (pending_interrupt() != 0) return kWaitInterrupted;
  }
  ask_for_millisecond_timer();
  if (timeout.count() < 0) timeout = std::chrono::nanoseconds(0);
  const long long ms = (timeout.count() + 999'999) / 1'000'000;
  // INFINITE is one more than the longest wait, which no caller asks for.
  const DWORD wait_ms =
      ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  HANDLE all[MAXIMUM_WAIT_OBJECTS];
  if (count >= MAXIMUM_WAIT_OBJECTS) return kWaitFailed;
  for (DWORD i = 0; i < count; ++i) all[i] = handles[i];
  all[count] = interrupt_event();
  const DWORD result = WaitForMultipleObjects(count + 1, all, FALSE, wait_ms);
  if (result == WAIT_TIMEOUT) return kWaitTimedOut;
  if (result == WAIT_OBJECT_0 + count) return kWaitInterrupted;
  if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
  return kWaitFailed;
}

std::string windows_error_text(DWORD error) {
  char* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageA(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0) {
    // No English text on this system: its own language then.
    length = FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  }
  std::string words = length > 0 ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                            words.back() == '.')) {
    words.pop_back();
  }
  if (words.empty()) words = "Windows error " + std::to_string(error);
  return words;
}

}  // namespace gm
