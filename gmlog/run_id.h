// A run's id: a UUID (RFC 4122) in its text form, 36 characters of lower
// case hex and hyphens ("8-4-4-4-12"). A new run takes a random one
// (version 4) from the OS's random source; a log written before runs had
// ids takes one derived from its start record (derived_run_id.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gm::gmlog {

using UuidBytes = std::array<std::uint8_t, 16>;

// The text form of `bytes`, as written: no change to the version bits.
std::string uuid_text(const UuidBytes& bytes);

// A version 4 (random) UUID from 16 random bytes: the version and variant
// bits set over them, the other 122 bits kept.
std::string random_run_id(UuidBytes random);

// True for a UUID's text form (any version, either case of hex).
bool is_uuid_text(std::string_view text);

}  // namespace gm::gmlog
