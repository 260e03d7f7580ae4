// gmreport's failures: the suite's exit statuses (common/cli/exit_status.h)
// as gmreport meets them, and a failure carried up to main() to be shown
// once.
#pragma once

#include "common/cli/exit_status.h"
#include "database/failure.h"

namespace gm::gmreport {

// gmreport's kExitDataError: a file that is not a report, a foreign archive.
inline constexpr int kExitNotReport = kExitDataError;

// One line to act on, without "gmreport: " and the line end.
using database::Failure;

}  // namespace gm::gmreport
