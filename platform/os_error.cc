#include "platform/os_error.h"

#include <cstring>

namespace gm {

std::string reason(const OsError& error) {
  if (!error.detail.empty() || error.error_number == 0) return error.detail;
  // strerror() is enough here: messages are made on the one thread that
  // reports failures, at the edge of the program.
  return std::strerror(error.error_number);
}

std::string describe(const OsError& error) {
  std::string text = reason(error);
  if (text.empty()) return error.context;
  if (error.context.empty()) return text;
  return error.context + ": " + text;
}

}  // namespace gm
