/*
 * Makes arbitrary bytes displayable: quoted() and html_escape() both pass their text through
 * printable(), so what they return holds only printable ASCII.
 */
#include "gmreport/text_escape.h"

#include <cstdio>

namespace gm::gmreport {

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, 0xE9 would be negative and %02X would format it as FFFFFFE9 instead of
    // E9.
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view text, std::size_t limit) {
  const bool cut = text.size() > limit;
  // Appended, not "\"" + ...: GCC 12 at -O3 takes a literal joined to a
  // temporary string for an overlapping copy (a false -Wrestrict).
  std::string out = "\"";
  // Cutting before escaping counts original bytes and never splits an escape: 60 bytes of 0xFF
  // become 240 characters between the quotes.
  out += printable(cut ? text.substr(0, limit) : text);
  out += cut ? "...\"" : "\"";
  return out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  // Bytes are escaped first, so the entities added below are not escaped again.
  for (char c : printable(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace gm::gmreport
