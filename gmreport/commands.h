// gmreport's commands, run from a parsed command line: results to
// standard output or the --output file, one "gmreport: " line on standard
// error per problem, and the exit status.
#pragma once

#include "gmreport/command_line.h"
#include "gmreport/command_services.h"

namespace gm::gmreport {

// Runs `invocation` (already free of usage errors); the exit status.
int run_command(const Invocation& invocation, CommandServices& services);

// The whole program: parses argv, runs, maps the statuses of diff onto
// those of diff(1) (0 same, 1 different, 2 trouble).
int run_gmreport(int argc, char** argv, CommandServices& services);

}  // namespace gm::gmreport
