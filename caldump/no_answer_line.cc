#include "caldump/no_answer_line.h"

#include <cctype>
#include <string_view>

#include "caldump/decimal_text.h"
#include "platform/com_port_names.h"

namespace gm::caldump {

bool names_com_port(const std::string& word) {
  if (word.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(word[i])) != "COM"[i]) return false;
  }
  auto n = static_cast<std::int16_t>(leading_integer(std::string_view(word).substr(3)));
  return n >= 1 && n <= 4;
}

std::string no_answer_line(const CaldumpSettings& s, const std::string& device,
                           const std::optional<std::string>& port_word) {
  std::string port = com_name(s.COMM);
  if (port_word && !names_com_port(*port_word)) {
    port += ", as \"" + *port_word + "\" is not COM1 to COM4; --device=PATH names a device";
  }
  std::string format =
      std::to_string(s.BAUD) + " " + std::to_string(s.LENGTH) + s.PARITY + std::to_string(s.STOP);
  return "no answer from " + device + " (" + port + ") at " + format +
         "; check the cable, the port and the meter's COMMUNICATIONS FORMAT";
}

}  // namespace gm::caldump
