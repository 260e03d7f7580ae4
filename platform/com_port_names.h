// The names of the PC's four COM ports, for port index 0 to 3: "COM1" to
// "COM4", as messages and the Windows devices name them.
#pragma once

#include <string>

namespace gm {

inline std::string com_name(int com_index) { return "COM" + std::to_string(com_index + 1); }

}  // namespace gm
