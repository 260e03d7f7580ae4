// The exit statuses of the suite's programs beyond 0 and each program's
// own small numbers (caldump's 1 to 3, a demonstration's 1), as
// sysexits(3) names them; 128 + N is the signal N that ended a run.
#pragma once

namespace gm {

inline constexpr int kExitUsage = 64;        // bad command line
inline constexpr int kExitDataError = 65;    // a bad description file, not a report
inline constexpr int kExitNoInput = 66;      // a file to read cannot be opened or read
inline constexpr int kExitUnavailable = 69;  // a program needed (gnuplot) is not installed
inline constexpr int kExitSoftware = 70;     // that program failed
inline constexpr int kExitCantCreate = 73;   // a report, trace or log cannot be created
inline constexpr int kExitIoError = 74;      // writing an output, or the line, failed
inline constexpr int kExitTempFail = 75;     // a resource (the archive) stayed locked

}  // namespace gm
