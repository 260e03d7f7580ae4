// Whole files as text, for tests that compare files byte for byte, and
// texts as lines.
//
// The files are read and written in binary mode, so a CR LF stays two bytes.
#pragma once

#include <string>
#include <vector>

namespace gm {

// The bytes of `path`; "" when it does not exist or cannot be read.
std::string read_file(const std::string& path);

// Creates or truncates `path` and writes `text`; false when that failed.
bool write_file(const std::string& path, const std::string& text);

// The lines of `text`, split at each LF, without it; a last line without
// an LF counts, an empty text has none.
std::vector<std::string> text_lines(const std::string& text);

// The names of the entries of `directory`, sorted; none when it cannot be read.
std::vector<std::string> names_in(const std::string& directory);

// `text` quoted for /bin/sh as one word, whatever it holds.
std::string shell_quoted(const std::string& text);

}  // namespace gm
