/*
 * Fills a buffer from the kernel's getrandom(), looping until it is full or a call fails.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/random_source.h"

namespace gm {

std::optional<OsError> fill_random(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return OsError{"read the system's random source (getrandom)", errno, ""};
    // A large request may come back short: the next call asks for the rest.
    done += static_cast<std::size_t>(got);
  }
  return std::nullopt;
}

}  // namespace gm
