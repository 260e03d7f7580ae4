// A failure carried up to the program's main() to be shown once: the exit
// status (common/cli/exit_status.h) and one line a person can act on.
#pragma once

#include <string>

namespace gm::database {

struct Failure {
  int status = 0;
  std::string message;  // without "PROGRAM: " and the line end
};

}  // namespace gm::database
