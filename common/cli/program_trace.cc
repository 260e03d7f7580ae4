/*
 * Holds one run's optional trace file: open() comes first, trace() then picks the recorder for the
 * exchanges, and finish() reports a write failure without changing any status.
 */
#include "common/cli/program_trace.h"

#include <cstdio>
#include <utility>

namespace gm {

ProgramTrace::ProgramTrace(std::string program, MonotonicClock& clock)
    : program_(std::move(program)), clock_(clock) {}

bool ProgramTrace::open(const std::optional<std::string>& path, const std::string& device) {
  // No path counts as success: file_ stays null, so trace() returns none_ and finish() does
  // nothing.
  if (!path) return true;
  OsError error;
  file_ = JsonLinesTrace::create(*path, program_, device, clock_, &error);
  if (file_) return true;
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), trace_create_failure(error).c_str());
  return false;
}

ExchangeTrace& ProgramTrace::trace() {
  if (file_) return *file_;
  return none_;
}

void ProgramTrace::finish(const std::string& aside) {
  if (!file_) return;
  if (std::optional<OsError> failure = file_->finish()) {
    std::fprintf(stderr, "%s: %s%s\n", program_.c_str(), trace_write_failure(*failure).c_str(),
                 aside.c_str());
  }
}

}  // namespace gm
