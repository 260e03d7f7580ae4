// What gmlog does with logs already written: stats recomputes each
// channel's statistics from the readings (and so agrees with the stop
// record of a whole run), convert writes the same records in another form.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "gmlog/log_formats.h"
#include "gmlog/log_reader.h"
#include "gmlog/records.h"
#include "gmlog/statistics.h"

namespace gm::gmlog {

struct LoadedLog {
  ParsedLog parsed;
  LogFormat format = LogFormat::kCsv;
  bool empty = false;   // the file holds no bytes (and so is no log: an error)
  std::string error;    // "cannot read PATH: reason" or "PATH:LINE: what is wrong"
  int exit_status = 0;  // 66 unreadable, 65 malformed
  // "PATH:LINE: ..." for a tail left out (log_reader.h); "" without one.
  std::string warning;
};

// Reads the log at `path` in the form its bytes show.
LoadedLog load_log(const std::string& path);

// load_log() for a tool that reads the log: on an error, its line on
// `err` ("gmlog: PATH:LINE: what is wrong") and false; else the warning
// about a tail left out, if any, on `err`, and true.
bool load_log_for_reading(const std::string& path, LoadedLog* log, std::FILE* err);

// Per channel, the statistics of every reading with a value, and how many
// readings failed; channel n at index n.
struct ChannelSummary {
  RunningStatistics statistics;
  std::uint64_t readings = 0;
  std::uint64_t without_value = 0;
  std::string unit;
};
std::vector<ChannelSummary> summarise(const std::vector<Record>& records);

// gmlog stats: the table for each log on `out`; errors on `err`. Returns
// the exit status.
int run_stats(const std::vector<std::string>& logs, std::FILE* out, std::FILE* err);

// The records of `records` in `format`, one after another, padded at the
// pages of the text as the logger pads a new log (page_padded()).
std::string convert_records(const std::vector<Record>& records, LogFormat format);

}  // namespace gm::gmlog
