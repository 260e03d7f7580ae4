// One grammar for where a serial line goes, in GM_COMn and in --device=:
// a device path, "sim" (the built-in sample meter, in-process) or
// "sim:FILE" (a description file). "./sim" names a file called sim.
#pragma once

#include <string>
#include <string_view>

#include "platform/com_port_names.h"

namespace gm {

struct LineAddress {
  enum class Kind { kHostDevice, kSimulatedMeter };
  Kind kind = Kind::kHostDevice;
  std::string path;  // the device; for the simulated meter the description file, empty = built-in
};

inline LineAddress parse_line_address(std::string_view text) {
  if (text == "sim") return {LineAddress::Kind::kSimulatedMeter, {}};
  if (text.substr(0, 4) == "sim:")
    return {LineAddress::Kind::kSimulatedMeter, std::string(text.substr(4))};
  return {LineAddress::Kind::kHostDevice, std::string(text)};
}

// GM_COM1 to GM_COM4, the environment settings that choose the device of
// port index 0 to 3.
inline std::string com_environment_name(int com_index) { return "GM_" + com_name(com_index); }

// The host device of port index 0 to 3 when GM_COMn is not set:
// /dev/ttyS0 to /dev/ttyS3 on POSIX, COM1 to COM4 on Windows
// (default_device_posix.cc, default_device_win32.cc).
std::string com_default_device(int com_index);

}  // namespace gm
