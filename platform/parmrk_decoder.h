// Turns the byte stream that termios delivers with PARMRK and INPCK (and
// neither IGNPAR nor ISTRIP) back into received characters with their
// line errors:
//   0xFF 0xFF       a 0xFF received clean
//   0xFF 0x00 X     X received with a parity or framing error
//   0xFF 0x00 0x00  a break; it carries kLsrBreak | kLsrFraming, as an 8250
//                   reports one (the line held at space past the stop bit).
//                   A NUL received with a parity or framing error looks
//                   the same and is reported as a break.
// termios does not say whether a marked character had a parity or a
// framing error: the caller says which bit to report (kLsrParity when the
// line checks parity, else kLsrFraming).
//
// A mark may be split across two reads: the decoder keeps the part it has
// until the rest arrives. Any other byte after 0xFF (which termios does not
// produce) is taken as a clean 0xFF followed by that byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/serial_line.h"

namespace gm {

class ParmrkDecoder {
 public:
  // Appends to `out` every character that `bytes` completes.
  void decode(const std::uint8_t* bytes, std::size_t count, std::uint8_t marked_error,
              std::deque<ReceivedChar>& out);

  // True while the start of a mark waits for the rest.
  bool partial() const { return state_ != State::kPlain; }

 private:
  enum class State { kPlain, kAfterMark, kAfterErrorMark };
  State state_ = State::kPlain;
};

}  // namespace gm
