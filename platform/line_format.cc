/*
 * Converts a line format to text and back; the parser checks the length first, then each field,
 * and gives no partial result.
 */
#include "platform/line_format.h"

namespace gm {

std::string to_string(const LineFormat& format) {
  char parity = 'N';
  if (format.parity == Parity::kOdd) parity = 'O';
  if (format.parity == Parity::kEven) parity = 'E';
  return std::to_string(format.baud) + "," + std::to_string(format.data_bits) + parity +
         std::to_string(format.stop_bits);
}

std::optional<LineFormat> parse_line_format(std::string_view text) {
  std::size_t comma = text.find(',');
  // Exactly three characters must follow the first comma: "9600,8N1" has it at index 4 and is 8
  // long.
  if (comma == std::string_view::npos || text.size() != comma + 4) return std::nullopt;
  LineFormat f;
  std::string baud(text.substr(0, comma));
  // Digits only, so stoi() cannot throw on a sign or letter; seven at most, so 9999999 still fits
  // an int.
  if (baud.empty() || baud.size() > 7 || baud.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  f.baud = std::stoi(baud);
  char bits = text[comma + 1], parity = text[comma + 2], stop = text[comma + 3];
  // A rate of "0" or "000" passes the digit test and is refused here.
  if (f.baud <= 0 || bits < '5' || bits > '8' || (stop != '1' && stop != '2')) return std::nullopt;
  f.data_bits = bits - '0';
  f.stop_bits = stop - '0';
  switch (parity) {
    case 'N':
    case 'n':
      f.parity = Parity::kNone;
      break;
    case 'O':
    case 'o':
      f.parity = Parity::kOdd;
      break;
    case 'E':
    case 'e':
      f.parity = Parity::kEven;
      break;
    default:
      return std::nullopt;
  }
  return f;
}

}  // namespace gm
