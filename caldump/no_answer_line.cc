#include "caldump/no_answer_line.h"

#include <string_view>

#include "platform/com_port_names.h"

namespace gm::caldump {

std::string no_answer_line(const CaldumpSettings& s, const std::string& device,
                           const std::optional<std::string>& port_word) {
  std::string port = com_name(s.COMM);
  // The word names one of COM1 to COM4 as the command line reads it.
  const int named = port_word ? com_word_number(*port_word) : 0;
  if (port_word && (named < 1 || named > 4)) {
    port += ", as \"" + *port_word + "\" is not COM1 to COM4; --device=PATH names a device";
  }
  std::string format =
      std::to_string(s.BAUD) + " " + std::to_string(s.LENGTH) + s.PARITY + std::to_string(s.STOP);
  return "no answer from " + device + " (" + port + ") at " + format +
         "; check the cable, the port and the meter's COMMUNICATIONS FORMAT";
}

}  // namespace gm::caldump
