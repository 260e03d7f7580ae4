/*
 * Frames command texts, puts a channel digit into them and checks replies by length and leading
 * characters.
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

std::string on_channel(std::string_view command_text, int channel) {
  std::string text(command_text);
  // "MO12" on channel 3 becomes "MO32"; a channel above 9 would give a character past '9'.
  if (text.size() > kChannelPosition) text[kChannelPosition] = static_cast<char>('0' + channel);
  return text;
}

std::size_t echo_compare_length(std::string_view command_text, unsigned char compare) {
  return compare == 1 ? command_text.size() : 3;
}

bool reply_echoes(std::string_view command_text, std::string_view reply, bool whole_echo) {
  const std::size_t compared = echo_compare_length(command_text, whole_echo ? 1 : 0);
  // Lengths must match even for a short echo: "TEST" accepts "TES1" but not "TES".
  return reply.size() == command_text.size() &&
         reply.substr(0, compared) == command_text.substr(0, compared);
}

}  // namespace gm
