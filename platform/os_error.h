// An operating-system failure as a value: what was being done and errno.
// It is turned into text once, at the edge, by describe().
#pragma once

#include <string>

namespace gm {

struct OsError {
  std::string context;   // "open /dev/ttyUSB0 (COM1)"
  int error_number = 0;  // errno where it failed; 0 when the failure is not the OS's
  std::string detail;    // used instead of strerror() when error_number is 0
};

// "open /dev/ttyUSB0 (COM1): Device or resource busy"
std::string describe(const OsError& error);

// The reason alone, without the context: "Device or resource busy", or
// `detail` when the failure is not the OS's.
std::string reason(const OsError& error);

}  // namespace gm
