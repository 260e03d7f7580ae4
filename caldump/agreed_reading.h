// Reading a value again until the meter gives the same answer twice in a
// row: what --verify does for every EEPROM byte and every channel status,
// since nothing in a reply shows a digit changed on the wire.
#pragma once

#include <optional>

namespace gm::caldump {

inline constexpr int kMaxReadings = 5;

// Calls `read_once` (returning std::optional<T>: a value, or nullopt for a
// failed or refused reading) until two readings in a row are equal, at
// most kMaxReadings times. The agreed value; nullopt as soon as a reading
// fails, or when no two readings in a row agree.
template <typename T, typename ReadOnce>
std::optional<T> read_until_agreed(ReadOnce read_once) {
  std::optional<T> previous = read_once();
  for (int readings = 1; previous && readings < kMaxReadings; ++readings) {
    std::optional<T> next = read_once();
    if (!next || *next == *previous) return next;
    previous = next;
  }
  return std::nullopt;
}

}  // namespace gm::caldump
