/*
 * Hashes the bytes of the space and then the name with SHA-1 and keeps as much of the digest as a
 * UUID holds, so equal inputs give equal ids.
 */
#include "gmlog/derived_run_id.h"

#include <nettle/sha1.h>

#include "gmlog/run_id.h"

namespace gm::gmlog {
namespace {

UuidBytes uuid_bytes(std::string_view text) {
  UuidBytes bytes{};
  // Text that fails this test gives all zero bytes; past it, nibble() only has to tell digits from
  // letters of either case.
  if (!is_uuid_text(text)) return bytes;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < text.size() && at < bytes.size();) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    bytes[at++] = static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1]));
    i += 2;
  }
  return bytes;
}

}  // namespace

std::string name_based_uuid(std::string_view space, std::string_view name) {
  UuidBytes space_bytes = uuid_bytes(space);
  sha1_ctx context;
  sha1_init(&context);
  sha1_update(&context, space_bytes.size(), space_bytes.data());
  sha1_update(&context, name.size(), reinterpret_cast<const std::uint8_t*>(name.data()));
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&context, sizeof digest, digest);
  UuidBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = digest[i];
  // The low four bits stay the digest's: 0xAB becomes 0x5B. In byte 8 the low six stay, so 0xFF
  // becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);  // version 5
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant of RFC 4122
  return uuid_text(bytes);
}

}  // namespace gm::gmlog
