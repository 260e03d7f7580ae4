// gmlog plot on Linux: the host's files and process spawner handed to
// the plot.
#include "gmlog/plot_command.h"

namespace gm::gmlog {

int run_plot(const GmlogCommandLine& c) {
  HostFileStore files;
  HostSpawner spawner;
  return plot_logs(c, files, spawner);
}

}  // namespace gm::gmlog
