// What the lab's database holds of gmlog's runs: gmlog runs lists them,
// gmlog pull gives one back as a log file whose records are the pushed
// log's own text, so stats, plot and convert read it as they read that log.
//
//   gmlog runs --from=TARGET [--meter=ID] [--since=TIME] [--format=json]
//   gmlog pull RUN --from=TARGET --output=FILE
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace gm::gmlog {

struct RunsRequest {
  std::string from;
  std::optional<std::string> meter;
  std::optional<std::string> since;  // a date (2027-01-03) or a UTC time
  bool json = false;
};

// The table (or a JSON array) on `out`: id, meter, start, stop, readings,
// reason, a run with records missing marked. The exit status.
int run_runs(const RunsRequest& request, std::FILE* out, std::FILE* err);

// The log of `run_id` in `from`, padded at its pages as the logger pads
// it; nullopt with the message on `err` and *status set.
std::optional<std::string> pulled_log(const std::string& from, const std::string& run_id,
                                      std::FILE* err, int* status);

}  // namespace gm::gmlog
