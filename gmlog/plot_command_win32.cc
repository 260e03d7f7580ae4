/*
 * Stands in for plotting on Windows: run_plot prints advice to standard error and returns
 * kExitUnavailable without reading the logs.
 */
#include <cstdio>

#include "common/cli/exit_status.h"
#include "gmlog/plot_command.h"

namespace gm::gmlog {

int run_plot(const GmlogCommandLine&) {
  std::fprintf(stderr,
               "gmlog: plot is not available on Windows; copy the log to a Linux PC and run "
               "gmlog plot there, or open a CSV log in a spreadsheet\n");
  return kExitUnavailable;
}

}  // namespace gm::gmlog
