/*
 * Asks the system for its host name; failure gives "".
 */
#include <unistd.h>

#include "platform/host_name.h"

namespace gm {

std::string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace gm
