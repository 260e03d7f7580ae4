/*
 * Runs a three-state machine over the bytes and appends a character once its sequence is complete:
 * 0xFF 0x00 0x41 gives one 0x41 carrying marked_error.
 */
#include "platform/parmrk_decoder.h"

namespace gm {

void ParmrkDecoder::decode(const std::uint8_t* bytes, std::size_t count, std::uint8_t marked_error,
                           std::deque<ReceivedChar>& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    switch (state_) {
      case State::kPlain:
        if (byte == 0xFF) {
          // Nothing is appended yet: this may be a doubled 0xFF or the start of an error mark.
          state_ = State::kAfterMark;
        } else {
          out.push_back({byte, 0});
        }
        break;
      case State::kAfterMark:
        if (byte == 0x00) {
          state_ = State::kAfterErrorMark;
        } else if (byte == 0xFF) {
          out.push_back({0xFF, 0});
          state_ = State::kPlain;
        } else {
          // 0xFF 0x41 comes out as two characters without error bits, so no byte is lost.
          out.push_back({0xFF, 0});
          out.push_back({byte, 0});
          state_ = State::kPlain;
        }
        break;
      case State::kAfterErrorMark:
        if (byte == 0x00) {
          // The caller's marked_error is not used for a break.
          out.push_back({0x00, static_cast<std::uint8_t>(kLsrBreak | kLsrFraming)});
        } else {
          out.push_back({byte, marked_error});
        }
        state_ = State::kPlain;
        break;
    }
  }
}

}  // namespace gm
