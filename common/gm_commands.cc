#include "common/gm_commands.h"

#include <cstring>

namespace gm {

std::string frame(std::string_view command_text) {
  std::string framed;
  framed.reserve(command_text.size() + 2);
  framed += kEsc;
  framed += command_text;
  framed += kCr;
  return framed;
}

std::size_t echo_compare_length(std::string_view command_text, unsigned char compare) {
  return compare == 1 ? command_text.size() : 3;
}

bool echo_matches(std::string_view command_text, std::string_view reply_without_cr,
                  unsigned char compare) {
  if (reply_without_cr.size() != command_text.size()) return false;
  std::size_t n = echo_compare_length(command_text, compare);
  for (std::size_t i = 0; i < n; ++i) {
    char c = i < command_text.size() ? command_text[i] : '\0';
    char r = i < reply_without_cr.size() ? reply_without_cr[i] : '\0';
    if (c != r) return false;
    if (c == '\0') return true;  // strncmp stops at a NUL common to both
  }
  return true;
}

}  // namespace gm
