/*
 * Builds the shared version and usage-error wording as strings; only the usage error is also
 * written out, with its exit status returned.
 */
#include "common/cli/program_texts.h"

#include <cstdio>

#include "common/cli/program_options.h"

namespace gm {

std::string version_text(std::string_view program) {
  std::string text(program);
  // GM_VERSION joins its neighbours at compile time, so it must be a quoted string literal.
  text += " (gmtools) " GM_VERSION "\n";
  text += "Copyright (C) 2026 The gmtools developers\n";
  text += "License MIT\n";
  return text;
}

std::string usage_error_text(std::string_view program, std::string_view what) {
  std::string text(program);
  text += ": ";
  text += what;
  text += "\nTry '";
  text += program;
  text += " --help' for more information.\n";
  return text;
}

int report_usage_error(std::string_view program, std::string_view what) {
  std::fputs(usage_error_text(program, what).c_str(), stderr);
  return kExitUsage;
}

}  // namespace gm
