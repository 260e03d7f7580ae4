// The meter description parser fed arbitrary text: it never aborts or
// crashes, and a text it refuses is malformed and has a line number.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "meter/description_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  gm::meter::DescriptionResult result = gm::meter::parse_description(text, "fuzz.toml");
  if (!result.description) {
    if (result.error.fault != gm::meter::DescriptionFault::kMalformed || result.error.line < 0)
      std::abort();
    if (result.error.message().rfind("fuzz.toml", 0) != 0) std::abort();
  }
  return 0;
}
