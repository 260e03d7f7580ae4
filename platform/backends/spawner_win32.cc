// No child processes on Windows: what draws with gnuplot is Linux only.
#include "platform/spawner.h"

namespace gm {

bool HostSpawner::run(const std::vector<std::string>& argv, std::string_view, ChildOutcome*,
                      OsError* error) {
  *error = {"start " + argv.at(0), 0, "starting other programs is not available on Windows"};
  return false;
}

}  // namespace gm
