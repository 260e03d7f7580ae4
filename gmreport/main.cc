// gmreport: reads caldump's channel reports and shows, exports, compares,
// plots and archives them. See `gmreport --help`.
#include "gmreport/commands.h"
#include "platform/file_store.h"
#include "platform/spawner.h"

int main(int argc, char** argv) {
  gm::HostFileStore files;
  gm::HostSpawner spawner;
  gm::gmreport::CommandServices services{files, spawner};
  return gm::gmreport::run_gmreport(argc, argv, services);
}
