/*
 * Hashes the whole byte string in one update and writes the digest out as text.
 */
#include "gmreport/sha256.h"

#include <nettle/sha2.h>

namespace gm::gmreport {

std::string sha256_hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : digest) {
    // The high half of each byte comes first, so 0x0A gives "0a" and leading zeros are kept.
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace gm::gmreport
