// Text from a report shown to a person: a probe model is whatever bytes
// the probe EEPROM held, so control bytes and bytes outside ASCII are
// shown as escapes and never reach a terminal or a page as they are.
#pragma once

#include <string>
#include <string_view>

namespace gm::gmreport {

// `text` with "\r", "\t", "\\" and "\xNN" for control bytes, backslashes
// and bytes from 0x7F up; printable ASCII as it is.
std::string printable(std::string_view text);

// printable(text) in double quotes, cut after `limit` characters of the
// original with "..." when longer.
std::string quoted(std::string_view text, std::size_t limit = 60);

// For HTML text and attribute values: printable() with & < > " ' escaped.
std::string html_escape(std::string_view text);

}  // namespace gm::gmreport
