/*
 * Fills a buffer with one BCryptGenRandom() call on the system's preferred generator.
 */
#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include "platform/random_source.h"

namespace gm {

std::optional<OsError> fill_random(std::span<std::uint8_t> bytes) {
  NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) {
    // An NTSTATUS is not an errno, so the code stays 0 and the text carries the number.
    return OsError{"read the system's random source (BCryptGenRandom)", 0,
                   "NTSTATUS " + std::to_string(static_cast<long>(status))};
  }
  return std::nullopt;
}

}  // namespace gm
