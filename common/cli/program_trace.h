// The exchange trace of one run, as --trace=FILE asks for it: created
// before anything is sent, so that a bad path costs nothing, and finished
// after the run, alike in every program that talks to a meter.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/cli/exchange_trace.h"

namespace gm {

class ProgramTrace {
 public:
  // `program` names the program in the trace's first line and in the
  // lines on standard error ("caldump").
  // `clock` times the trace and must outlive it.
  ProgramTrace(std::string program, MonotonicClock& clock);

  // Creates the trace file at `path` (none: no trace is asked for),
  // naming `device` in its first line. False when it cannot be created,
  // after one line on standard error ("caldump: cannot create trace file
  // ..."): the program then ends with kExitCantCreate.
  bool open(const std::optional<std::string>& path, const std::string& device);

  // Where the run records its exchanges: the file, or nothing.
  ExchangeTrace& trace();

  // Closes the file. A failure to write it, the close included, is told
  // in one line on standard error, with `aside` after the reason (caldump:
  // ", the reports are not affected"); the exit status stays the run's.
  void finish(const std::string& aside = "");

 private:
  std::string program_;
  MonotonicClock& clock_;
  NoTrace none_;
  std::unique_ptr<JsonLinesTrace> file_;
};

}  // namespace gm
