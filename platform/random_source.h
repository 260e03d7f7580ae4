// Bytes from the operating system's random source, for identifiers that
// must not repeat across machines and restarts (a field log's run id):
// getrandom() on Linux, BCryptGenRandom on Windows. Never a seeded
// generator of the C library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/os_error.h"

namespace gm {

// Fills `bytes` whole; the OS's error when it cannot (nothing is then
// to be used of `bytes`).
std::optional<OsError> fill_random(std::span<std::uint8_t> bytes);

}  // namespace gm
