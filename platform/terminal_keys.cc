#include "platform/terminal_keys.h"

#include <cstdlib>

namespace gm {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr int kFunctionPrefix = 0x00;
constexpr int kCursorPrefix = 0xE0;
// Longer than any key sequence a terminal sends; a longer one is noise.
constexpr std::size_t kMaxSequence = 16;

constexpr int kF1 = 0x3B;  // F1 to F10 are consecutive
constexpr int kF11 = 0x85;
constexpr int kF12 = 0x86;
constexpr int kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;
constexpr int kHome = 0x47, kEnd = 0x4F, kPgUp = 0x49, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;

// The cursor-block scan code for a final letter, 0 if none.
int cursor_scan_code(char final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    default:
      return 0;
  }
}

// F1 to F4 as SS3 or CSI final letters, 0 if none.
int function_scan_code(char final_byte) {
  if (final_byte >= 'P' && final_byte <= 'S') return kF1 + (final_byte - 'P');
  return 0;
}

}  // namespace

void KeyDecoder::push(unsigned char byte) {
  if (partial_.empty()) {
    if (byte == kEsc) {
      partial_ += static_cast<char>(byte);
    } else {
      keys_.push_back(byte == '\n' ? 0x0D : byte);
    }
    return;
  }
  if (partial_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      partial_ += static_cast<char>(byte);
      return;
    }
    // ESC and another key (Alt held, or ESC typed before a key): both count.
    partial_.clear();
    keys_.push_back(kEsc);
    push(byte);
    return;
  }
  partial_ += static_cast<char>(byte);
  if (partial_[1] == 'O') {
    complete_ss3(static_cast<char>(byte));
    return;
  }
  // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
  if (partial_ == "\x1b[[") return;
  if (partial_.size() == 4 && partial_[2] == '[') {
    if (byte >= 'A' && byte <= 'E') {
      emit_pair(kFunctionPrefix, kF1 + (byte - 'A'));
    } else {
      emit_pair(-1, 0);
    }
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    complete_csi();
  } else if (byte < 0x20 || byte > 0x7E || partial_.size() >= kMaxSequence) {
    emit_pair(-1, 0);
  }
}

void KeyDecoder::complete_ss3(char final_byte) {
  if (int scan = cursor_scan_code(final_byte)) {
    emit_pair(kCursorPrefix, scan);
  } else if (int fkey = function_scan_code(final_byte)) {
    emit_pair(kFunctionPrefix, fkey);
  } else if (final_byte == 'M') {  // keypad Enter in application mode
    partial_.clear();
    keys_.push_back(0x0D);
  } else {
    emit_pair(-1, 0);
  }
}

void KeyDecoder::complete_csi() {
  const char final_byte = partial_.back();
  // Parameters: "1;5" for Ctrl held, "15" for F5; only the first counts.
  const std::string parameters = partial_.substr(2, partial_.size() - 3);
  const int first = parameters.empty() ? 0 : std::atoi(parameters.c_str());
  if (final_byte == '~') {
    static constexpr struct {
      int number;
      int prefix;
      int scan;
    } kTilde[] = {
        {1, kCursorPrefix, kHome},      {2, kCursorPrefix, kIns},
        {3, kCursorPrefix, kDel},       {4, kCursorPrefix, kEnd},
        {5, kCursorPrefix, kPgUp},      {6, kCursorPrefix, kPgDn},
        {7, kCursorPrefix, kHome},      {8, kCursorPrefix, kEnd},
        {11, kFunctionPrefix, kF1},     {12, kFunctionPrefix, kF1 + 1},
        {13, kFunctionPrefix, kF1 + 2}, {14, kFunctionPrefix, kF1 + 3},
        {15, kFunctionPrefix, kF1 + 4}, {17, kFunctionPrefix, kF1 + 5},
        {18, kFunctionPrefix, kF1 + 6}, {19, kFunctionPrefix, kF1 + 7},
        {20, kFunctionPrefix, kF1 + 8}, {21, kFunctionPrefix, kF1 + 9},
        {23, kFunctionPrefix, kF11},    {24, kFunctionPrefix, kF12},
    };
    for (const auto& key : kTilde) {
      if (key.number == first) {
        emit_pair(key.prefix, key.scan);
        return;
      }
    }
  } else if (int scan = cursor_scan_code(final_byte)) {
    emit_pair(kCursorPrefix, scan);
    return;
  } else if (int fkey = function_scan_code(final_byte)) {
    emit_pair(kFunctionPrefix, fkey);
    return;
  }
  emit_pair(-1, 0);
}

// A prefix of -1 stands for a sequence that names no key: one ESC.
void KeyDecoder::emit_pair(int prefix, int scan_code) {
  partial_.clear();
  if (prefix < 0) {
    keys_.push_back(kEsc);
    return;
  }
  keys_.push_back(prefix);
  keys_.push_back(scan_code);
}

void KeyDecoder::finish() {
  if (partial_.empty()) return;
  std::string rest = partial_.substr(1);
  partial_.clear();
  keys_.push_back(kEsc);
  for (char c : rest) push(static_cast<unsigned char>(c));
}

int KeyDecoder::take_key() {
  if (keys_.empty()) return -1;
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

}  // namespace gm
