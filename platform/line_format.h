// The character format of an asynchronous serial line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gm {

enum class Parity : std::uint8_t { kNone, kOdd, kEven };

struct LineFormat {
  int baud = 9600;    // 110 to 9600 from the BIOS; any rate the host takes otherwise
  int data_bits = 8;  // 5 to 8
  Parity parity = Parity::kNone;
  int stop_bits = 1;  // 1 or 2

  // Start bit + data + parity + stop: 10 for 8N1 and for 7O1, 11 for 8E1.
  int bits_per_character() const {
    return 1 + data_bits + (parity == Parity::kNone ? 0 : 1) + stop_bits;
  }
  bool operator==(const LineFormat&) const = default;
};

// "9600,8N1"
std::string to_string(const LineFormat& format);

// The same form back: "9600,8N1", "4800,7O1", "1200,8E2": rate, data
// bits 5 to 8, parity N/O/E (lower-case letters too), stop bits 1 or 2.
// nullopt for anything else.
std::optional<LineFormat> parse_line_format(std::string_view text);

}  // namespace gm
