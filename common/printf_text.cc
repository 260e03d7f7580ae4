#include "common/printf_text.h"

#include <cstdio>

namespace gm {

std::optional<std::string> vprintf_text(const char* format, va_list args) {
  // Most texts are a screen line or shorter: one pass into a small buffer,
  // a second only for a longer one.
  char small[256];
  va_list again;
  va_copy(again, args);
  int count = std::vsnprintf(small, sizeof small, format, args);
  std::optional<std::string> text;
  if (count >= 0 && static_cast<std::size_t>(count) < sizeof small) {
    text.emplace(small, static_cast<std::size_t>(count));
  } else if (count >= 0) {
    text.emplace(static_cast<std::size_t>(count), '\0');
    std::vsnprintf(text->data(), text->size() + 1, format, again);
  }
  va_end(again);
  return text;
}

}  // namespace gm
