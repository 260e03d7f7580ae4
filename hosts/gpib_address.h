// One grammar for where the GPIB controller is, in GM_GPIB and in --gpib=:
//   sim                      the simulated bus, built-in sample meter at address 15
//   sim:FILE                 the same with a meter description file
//   prologix:DEVICE          a "++" controller on a serial device (/dev/ttyUSB0)
//   prologix:tcp:HOST[:PORT] its Ethernet form, port 1234 unless given;
//                            an IPv6 address goes in brackets: [::1]:1234
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gm {

inline constexpr const char* kGpibEnvironmentName = "GM_GPIB";
inline constexpr const char* kPrologixDefaultPort = "1234";

struct GpibAddress {
  enum class Kind { kSimulatedBus, kPrologixSerial, kPrologixTcp };
  Kind kind = Kind::kSimulatedBus;
  std::string path;  // the description file (empty: built-in) or the serial device
  std::string host;  // TCP: without brackets
  std::string port;  // TCP: decimal
};

// What `text` names, or nullopt with *error saying what is wrong.
std::optional<GpibAddress> parse_gpib_address(std::string_view text, std::string* error);

}  // namespace gm
