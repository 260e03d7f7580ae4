// The names of the PC's four COM ports, for port index 0 to 3: "COM1" to
// "COM4" in messages, and GM_COM1 to GM_COM4, the environment settings
// that choose each port's device.
#pragma once

#include <string>

namespace gm {

inline std::string com_name(int com_index) { return "COM" + std::to_string(com_index + 1); }

inline std::string com_environment_name(int com_index) { return "GM_" + com_name(com_index); }

}  // namespace gm
