// Whole files as text, for tests that compare files byte for byte.
//
// Both work in binary mode, so a CR LF stays two bytes.
#pragma once

#include <string>

namespace gm {

// The bytes of `path`; "" when it does not exist or cannot be read.
std::string read_file(const std::string& path);

// Creates or truncates `path` and writes `text`; false when that failed.
bool write_file(const std::string& path, const std::string& text);

}  // namespace gm
