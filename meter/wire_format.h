// What a UART set to one character format reads from a line on which the
// other end sends in another: the bits go out at the sender's rate and
// framing and are sampled at the reader's, so a different rate, size or
// parity gives other characters, parity and framing errors, or nothing.
//
// Characters given to send() follow each other on the line without a gap;
// idle() holds the line at mark long enough for the reader to finish what
// it has started. Used only when the two formats differ.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/line_format.h"

namespace gm::meter {

struct WireChar {
  std::uint8_t value = 0;
  std::uint8_t errors = 0;  // kLsrParity | kLsrFraming, or 0
};

class WireDecoder {
 public:
  WireDecoder(const LineFormat& sender, const LineFormat& reader);

  void send(std::uint8_t value);
  void idle();
  // The characters the reader has taken since the last call.
  std::vector<WireChar> take();

 private:
  void decode();
  int level(double at) const;  // 1 mark, 0 space, -1 not on the line yet

  LineFormat sender_;
  LineFormat reader_;
  double reader_bit_;  // the reader's bit time in sender bit times
  std::deque<std::uint8_t> bits_;
  double base_ = 0;  // sender bit index of bits_[0]
  double hunt_ = 0;  // where the reader looks for the next start bit
  std::vector<WireChar> taken_;
};

// Time one character of `format` takes on the line, in nanoseconds.
std::int64_t character_time_ns(const LineFormat& format);

}  // namespace gm::meter
