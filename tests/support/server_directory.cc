/*
 * Picks the base directory and has mkdtemp create a uniquely named directory in it.
 */
#include "tests/support/server_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gm {

std::optional<std::string> make_server_directory(const std::string& name, bool for_other_account,
                                                 std::string* error) {
  const char* base = std::getenv("TMPDIR");
  bool own_base = base != nullptr && base[0] != '\0' && !for_other_account;
  std::string pattern = std::string(own_base ? base : "/tmp") + "/gm-" + name + ".XXXXXX";
  // Replaces the X's in place, so on success `pattern` itself holds the new path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot create " + pattern + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return pattern;
}

}  // namespace gm
