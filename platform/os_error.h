// An operating-system failure as a value: what was being done and errno.
// It is turned into text once, at the edge, by describe().
#pragma once

#include <string>

namespace gm {

struct OsError {
  std::string context;   // "open /dev/ttyUSB0 (COM1)"
  int error_number = 0;  // errno where it failed; 0 when the failure is not the OS's
  // Said instead of strerror() when not empty ("in use by caldump (pid
  // 4242)" for EBUSY); the reason itself when error_number is 0.
  std::string detail;
};

// "open /dev/ttyUSB0 (COM1): Device or resource busy"
std::string describe(const OsError& error);

// The reason alone, without the context: "No such file or directory", or
// `detail` when there is one.
std::string reason(const OsError& error);

}  // namespace gm
