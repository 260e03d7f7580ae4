/*
 * Pure conversions between bytes and adapter lines, with no state kept.
 */
#include "platform/prologix_protocol.h"

namespace gm {

std::string prologix_data_line(std::span<const std::uint8_t> data) {
  std::string line;
  // Worst case: every byte escaped, plus the closing LF.
  line.reserve(data.size() * 2 + 1);
  for (std::uint8_t byte : data) {
    if (byte == '\r' || byte == '\n' || byte == 0x1B || byte == '+') line += '\x1b';
    line += static_cast<char>(byte);
  }
  line += '\n';
  return line;
}

std::optional<std::uint8_t> parse_serial_poll_answer(std::string_view line) {
  // Three digits at most keep the sum within 999, so it cannot overflow; "300" is then refused by
  // the range check.
  if (line.empty() || line.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace gm
