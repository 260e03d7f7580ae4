// The exit statuses of the suite's programs beyond 0: each program's own
// small numbers, then those shared as sysexits(3) names them; 128 + N is
// the signal N that ended a run.
#pragma once

namespace gm {

// The programs' own numbers, caldump's the ERROR_CODE of its run.
inline constexpr int kExitNoLink = 1;        // caldump: TEST not accepted; gmlog: the device
                                             // lost and not back in time
inline constexpr int kExitNotAnswering = 2;  // the meter did not answer (caldump: a STATUS or an
                                             // EEPROM read failed, or the line too noisy)
inline constexpr int kExitFileError = 3;     // caldump: a report could not be created or written
inline constexpr int kExitAlarm = 3;         // gmlog --stop-on-alarm: a limit was crossed
inline constexpr int kExitDemoGaveUp = 1;    // a demonstration gave up (no controller or line,
                                             // the meter did not answer)

inline constexpr int kExitUsage = 64;        // bad command line
inline constexpr int kExitDataError = 65;    // a bad description file, not a report
inline constexpr int kExitNoInput = 66;      // a file to read cannot be opened or read
inline constexpr int kExitUnavailable = 69;  // a program needed (gnuplot) is not installed
inline constexpr int kExitSoftware = 70;     // that program failed
inline constexpr int kExitCantCreate = 73;   // a report, trace or log cannot be created
inline constexpr int kExitIoError = 74;      // writing an output, or the line, failed
inline constexpr int kExitTempFail = 75;     // a resource (the archive) stayed locked

// gmlog's: writing the log failed; the reader of its standard output went
// away (128 + SIGPIPE, the status a shell gives a program the pipe ended).
inline constexpr int kExitWriteError = kExitIoError;
inline constexpr int kExitReaderGone = 141;

// gmlog's delivery (push, db init, runs, pull): a target that refuses for
// good (authentication, a missing database, a grant missing); records left
// undelivered by a target that cannot be reached or went away.
inline constexpr int kExitTargetRefused = kExitUnavailable;
inline constexpr int kExitNotDelivered = kExitTempFail;

}  // namespace gm
