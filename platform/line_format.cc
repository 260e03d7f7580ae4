/*
 * Writes a line format as text: 1200 baud, 7 data bits, even parity and 2 stop bits give
 * "1200,7E2".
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

}  // namespace gm
