// gmreport's failures: the suite's exit statuses (common/cli/exit_status.h)
// as gmreport meets them, and a failure carried up to main() to be shown
// once.
#pragma once

#include <string>

#include "common/cli/exit_status.h"

namespace gm::gmreport {

// gmreport's kExitDataError: a file that is not a report, a foreign archive.
inline constexpr int kExitNotReport = kExitDataError;

struct Failure {
  int status = 0;
  std::string message;  // one line to act on, without "gmreport: " and the line end
};

}  // namespace gm::gmreport
