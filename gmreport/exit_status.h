// gmreport's exit statuses, as sysexits(3) names them, and a failure
// carried up to main() to be shown once.
#pragma once

#include <string>

namespace gm::gmreport {

inline constexpr int kExitUsage = 64;        // bad command line
inline constexpr int kExitNotReport = 65;    // a file that is not a report, a foreign archive
inline constexpr int kExitNoInput = 66;      // a file that cannot be opened or read
inline constexpr int kExitUnavailable = 69;  // gnuplot is not installed
inline constexpr int kExitSoftware = 70;     // gnuplot failed to draw
inline constexpr int kExitCantCreate = 73;   // an output file or the archive cannot be created
inline constexpr int kExitIoError = 74;      // writing standard output or the archive failed
inline constexpr int kExitTempFail = 75;     // the archive stayed locked by another program

struct Failure {
  int status = 0;
  std::string message;  // one line to act on, without "gmreport: " and the line end
};

}  // namespace gm::gmreport
