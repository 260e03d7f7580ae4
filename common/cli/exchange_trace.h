// The exchange trace: one JSON object per line for every exchange attempt,
// written only when asked for (--trace=FILE, gmsim --log=FILE).
//
// The first line names the run: program, version, device (the line or bus
// address the program was given) and start, the wall-clock time the trace
// was created in ISO 8601 with the UTC offset ("2026-03-14T10:22:05.123+01:00").
// Every later line is one exchange: t (seconds since the start, always in
// fixed-point form with six decimals, "0.000036"), program, port (device or
// bus address, as given: its bytes as UTF-8 when they are UTF-8, else each
// byte as the character of that code), sent (the command text), reply (the
// bytes received, each byte the character of that code, with escapes),
// inlen, outlen, comm_error, accepted.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/monotonic_clock.h"
#include "platform/os_error.h"

namespace gm {

struct ExchangeRecord {
  std::string_view port;
  std::string_view sent;
  std::string_view reply;
  unsigned inlen = 0;
  unsigned outlen = 0;
  unsigned comm_error = 0;
  bool accepted = false;
};

class ExchangeTrace {
 public:
  virtual ~ExchangeTrace() = default;
  virtual void record(const ExchangeRecord& exchange) = 0;
};

// Records nothing: the default when no trace is asked for.
class NoTrace : public ExchangeTrace {
 public:
  void record(const ExchangeRecord&) override {}
};

// Writes JSON lines to a file, each flushed as it is written so that a
// trace of a run that is killed is complete up to its last exchange.
//
// A write that fails (a full disk, /dev/full) does not stop the run: the
// trace keeps the first failure, writes nothing more, and finish() tells
// it, so that the program can say in one line that the trace is
// incomplete.
class JsonLinesTrace : public ExchangeTrace {
 public:
  // Creates or truncates `path` and writes the first line, naming
  // `program` and `device`, with the local time from `clock`, which times
  // every line after it and must outlive the trace. On failure returns
  // nullptr and sets *error.
  static std::unique_ptr<JsonLinesTrace> create(const std::string& path, std::string program,
                                                const std::string& device, MonotonicClock& clock,
                                                OsError* error);
  ~JsonLinesTrace() override;
  void record(const ExchangeRecord& exchange) override;

  // Closes the file and returns the first failure to write it, the close
  // included ({"write trace file PATH", errno}); nullopt when every line
  // reached it. Records after it are dropped.
  std::optional<OsError> finish();

 private:
  JsonLinesTrace(std::FILE* file, std::string path, std::string program, MonotonicClock& clock);
  void write_line(const std::string& text);
  void note_failure(int error_number);

  std::FILE* file_;
  std::string path_;
  std::optional<OsError> failure_;
  std::string program_;
  MonotonicClock& clock_;
  MonotonicClock::TimePoint start_;
};

// The lines a person gets about a trace file, without the program's name,
// worded alike in every program:
//   "cannot create trace file t/x.jsonl: No such file or directory; give
//    --trace a file in a writable directory"   (`option` names the option)
//   "cannot write trace file /dev/full: No space left on device; the trace
//    is incomplete"                             (`noun`: "trace", or gmsim's "log")
std::string trace_create_failure(const OsError& error, const std::string& option = "--trace");
std::string trace_write_failure(const OsError& error, const std::string& noun = "trace");

}  // namespace gm
