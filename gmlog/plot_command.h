// gmlog plot: draws logs to a PNG or SVG file with gnuplot. On Linux
// gnuplot from PATH runs on a script gmlog writes (plot_logs, with the
// host's files and spawner from plot_command_posix.cc); the Windows build
// has no plot and says so (plot_command_win32.cc).
#pragma once

#include "gmlog/command_line.h"
#include "platform/file_store.h"
#include "platform/spawner.h"

namespace gm::gmlog {

// Plots c.logs to *c.output; the exit status, with a message on standard
// error when it is not 0.
int run_plot(const GmlogCommandLine& c);

// What run_plot does, through `files` and `spawner`: gnuplot from PATH,
// started without a shell on a script in a new file in /tmp (removed
// after), draws to a name beside *c.output ("OUT.part.svg" of OUT.svg),
// which is synced and renamed over *c.output once gnuplot is done and
// removed when anything fails. The statuses: kExitDataError (no log
// readings to draw), kExitCantCreate (the script's file, the rename),
// kExitUnavailable (no gnuplot), kExitSoftware (gnuplot failed, with its
// first line that is not a warning), kExitIoError (the directory could
// not be synced after the rename); those of load_log_for_reading().
int plot_logs(const GmlogCommandLine& c, FileStore& files, Spawner& spawner);

}  // namespace gm::gmlog
