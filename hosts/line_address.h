// One grammar for where a serial line goes, in GM_COMn and in --device=:
// a device path, "sim" (the built-in sample meter, in-process) or
// "sim:FILE" (a description file). "./sim" names a file called sim.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace gm
