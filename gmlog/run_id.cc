/*
 * Writes sixteen bytes as UUID text and checks such text; random_run_id() sets its fixed bits
 * first and leaves the writing to uuid_text().
 */
#include "gmlog/run_id.h"

namespace gm::gmlog {

std::string uuid_text(const UuidBytes& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // New groups start at bytes 4, 6, 8 and 10, so the hyphens land at characters 8, 13, 18 and
    // 23, where is_uuid_text() wants them.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

std::string random_run_id(UuidBytes random) {
  random[6] = static_cast<std::uint8_t>((random[6] & 0x0F) | 0x40);  // version 4
  random[8] = static_cast<std::uint8_t>((random[8] & 0x3F) | 0x80);  // variant of RFC 4122
  return uuid_text(random);
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hyphen_place ? c != '-' : !hex) return false;
  }
  return true;
}

}  // namespace gm::gmlog
