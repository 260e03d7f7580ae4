// UTF-8 text as the UTF-16 that the Win32 "W" calls take, and written to
// a console with them, for the Windows backends (the console screen and
// the terminal console).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace gm {

// `utf8` in UTF-16. An invalid sequence becomes U+FFFD, as
// MultiByteToWideChar does; empty text gives empty text.
inline std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// Writes `utf8` to the console screen buffer `out`, all of it. A console
// that is gone takes nothing more, and there is nothing to show it on.
inline void write_console(HANDLE out, std::string_view utf8) {
  const std::wstring wide = widen(utf8);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(out, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                       nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

}  // namespace gm
