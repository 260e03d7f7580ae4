// The texts every gmtools program words alike, in the form GNU programs
// use, so that scripts and people find them where they expect:
//
//   $ caldump --version            $ caldump --bogus
//   caldump (gmtools) 1.0.0        caldump: unknown option --bogus
//   Copyright (C) 2026 ...         Try 'caldump --help' for more information.
//   License MIT
//
// --help texts start with "Usage: PROGRAM ..." (each program's own text).
#pragma once

#include <string>
#include <string_view>

namespace gm {

// The three lines of --version, each ended by a line end. The version is
// the suite's, not the one the banner or help screens of a program show.
std::string version_text(std::string_view program);

// The two lines of a usage error, each ended by a line end: what is wrong,
// then where to look.
std::string usage_error_text(std::string_view program, std::string_view what);

// Writes `text` (--help, --version, --list-ports) on standard output and
// flushes it. Returns 0, or, when the write fails (a full disk behind a
// redirection, a closed pipe), kExitIoError (74) after one line on
// standard error: "PROGRAM: cannot write standard output: OS ERROR".
int write_program_text(std::string_view program, std::string_view text);

// Writes usage_error_text() on standard error; returns kExitUsage (64).
int report_usage_error(std::string_view program, std::string_view what);

}  // namespace gm
