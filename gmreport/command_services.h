// What main() hands gmreport's commands: the store their output files are
// written through and the spawner that starts gnuplot. The commands call
// neither the host's file functions nor its process functions themselves.
#pragma once

#include "platform/file_store.h"
#include "platform/spawner.h"

namespace gm::gmreport {

struct CommandServices {
  FileStore& files;
  Spawner& spawner;
};

}  // namespace gm::gmreport
