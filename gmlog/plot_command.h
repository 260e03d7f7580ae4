// gmlog plot: draws logs to a PNG or SVG file with gnuplot. On Linux
// gnuplot from PATH runs on a script gmlog writes (plot_command_posix.cc);
// the Windows build has no plot and says so (plot_command_win32.cc).
#pragma once

#include "gmlog/command_line.h"

namespace gm::gmlog {

// Plots c.logs to *c.output; the exit status, with a message on standard
// error when it is not 0.
int run_plot(const GmlogCommandLine& c);

}  // namespace gm::gmlog
