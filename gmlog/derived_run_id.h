// The run id of a log written before runs had ids: a name-based UUID
// (RFC 4122 version 5, SHA-1) of the start record's text, so that the
// same log pushed twice, or from two copies, is one run.
#pragma once

#include <string>
#include <string_view>

namespace gm::gmlog {

// The namespace the derived ids are made in (a fixed random UUID of
// gmlog's own).
inline constexpr std::string_view kRunIdNamespace = "5b0e3f0c-8f3a-4d47-9c61-2a7de6f1b9d4";

// The version 5 UUID of `name` in the namespace `space` (a UUID's text
// form; an invalid one is taken as the nil UUID).
std::string name_based_uuid(std::string_view space, std::string_view name);

}  // namespace gm::gmlog
