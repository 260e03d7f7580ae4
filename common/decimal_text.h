// Decimal text to integer the way the C library's atoi/strtol read it.
//
// leading_integer() skips leading white space, takes an optional sign and
// then digits up to the first other character; no digits gives 0. It never
// overflows: the value is kept modulo 2^32 (two's complement), so a caller
// that stores it in 16 or 8 bits drops the higher bits exactly as a narrow
// integer would.
#pragma once

#include <cstdint>
#include <string_view>

namespace gm {

std::uint32_t leading_integer(std::string_view text);

}  // namespace gm
