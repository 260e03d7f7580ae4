// Small text pieces for busdemo's one-line problem reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace gm::busdemo {

// "10 s", or "1.5 s" for a limit that is not whole seconds.
inline std::string seconds_text(std::chrono::milliseconds limit) {
  char text[32];
  if (limit.count() % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(limit.count() / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(limit.count()) / 1000.0);
  }
  return text;
}

// "0x0011"
inline std::string hex_word(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

// `text` with every byte outside printable ASCII as '?', for a line on
// standard error that a reply from the bus must not act on.
inline std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return shown;
}

}  // namespace gm::busdemo
