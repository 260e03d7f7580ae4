// SHA-256 of a byte string (nettle), as 64 lower-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace gm::gmreport {

std::string sha256_hex(std::string_view bytes);

}  // namespace gm::gmreport
