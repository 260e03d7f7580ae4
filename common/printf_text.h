// printf() into a string, of any length: what the console, the screens and
// the report lines are formatted with.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace gm {

// The text printf() would write for `format` and `args`, or nullopt for a
// format the C library refuses (an encoding error). `args` is used up, as
// by vsnprintf().
std::optional<std::string> vprintf_text(const char* format, va_list args);

}  // namespace gm
