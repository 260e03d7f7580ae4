// The line on standard error when the meter never accepted TEST (exit
// status 1 with the device open): what was tried, so that a person can
// see which device and format were used.
//
//   no answer from /dev/ttyS0 (COM1) at 9600 8N1; check the cable, the
//   port and the meter's COMMUNICATIONS FORMAT
//
// When the first positional word was given and is not COM1 to COM4 (a
// path typed in its place, `caldump /dev/ttyUSB0`), the port part says
// so: (COM1, as "/dev/ttyUSB0" is not COM1 to COM4; --device=PATH names a
// device). Without the program's name and the line end.
#pragma once

#include <optional>
#include <string>

#include "caldump/command_line.h"

namespace gm::caldump {

std::string no_answer_line(const CaldumpSettings& settings, const std::string& device,
                           const std::optional<std::string>& port_word);

}  // namespace gm::caldump
