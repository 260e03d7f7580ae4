/*
 * Wraps command texts for sending and sets how much of a reply must match.
 */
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
  // Any value but 1 gives 3, whatever the text's length.
  return compare == 1 ? command_text.size() : 3;
}

}  // namespace gm
