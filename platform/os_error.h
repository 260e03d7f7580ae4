// An operating-system failure as a value: what was being done and errno.
// It is turned into text once, at the edge, by describe().
#pragma once

#include <string>

namespace gm {

struct OsError {
  std::string context;   // "open /dev/ttyUSB0 (COM1)"
  int error_number = 0;  // errno where it failed (or its nearest match for a
                         // Windows error); 0 when the failure is not the OS's
  std::string detail;    // the reason in words; when empty, strerror(error_number)
};

// "open /dev/ttyUSB0 (COM1): Device or resource busy"
std::string describe(const OsError& error);

// The reason alone, without the context: `detail` when it is given (the
// failure is not the OS's, or the host said it in words of its own), else
// strerror(): "Device or resource busy".
std::string reason(const OsError& error);

}  // namespace gm
