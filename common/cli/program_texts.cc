/*
 * Builds the version and usage-error texts as strings and writes program texts to standard output,
 * errors to standard error, returning the exit status that fits the outcome.
 */
#include "common/cli/program_texts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/cli/program_options.h"

namespace gm {

std::string version_text(std::string_view program) {
  std::string text(program);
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

int write_program_text(std::string_view program, std::string_view text) {
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Saved at once, since the flush below may change errno even when it succeeds.
  int error = errno;
  // Most of a short text is still in the buffer: the flush is the write.
  if (std::fflush(stdout) != 0 && written) {
    // Reached only if fwrite took everything, so a failed fwrite keeps its own errno as the
    // reported reason, not the flush's.
    written = false;
    error = errno;
  }
  if (written) return 0;
  std::string line(program);
  line += ": cannot write standard output: ";
  line += std::strerror(error);
  line += "\n";
  std::fputs(line.c_str(), stderr);
  return kExitIoError;
}

int report_usage_error(std::string_view program, std::string_view what) {
  std::fputs(usage_error_text(program, what).c_str(), stderr);
  return kExitUsage;
}

}  // namespace gm
