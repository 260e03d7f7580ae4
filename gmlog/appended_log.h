// What --append continues: a log of the same form, made with the same
// settings (same_settings(): device, line, channels, interval, unit),
// goes on after its last reading's sequence numbers. An empty file gets a
// new log. A tail after the last whole line (a line cut by a kill, a
// power cut's NUL bytes) is to be cut away before writing on.
#pragma once

#include <cstdint>
#include <vector>

#include "gmlog/log_settings.h"
#include "gmlog/log_tools.h"
#include "gmlog/records.h"

namespace gm::gmlog {

enum class AppendVerdict {
  kNewLog,         // the file is empty
  kContinue,       // go on after it
  kUnreadable,     // the log's own error (LoadedLog::error, exit_status)
  kOtherForm,      // a log of another form than --format's
  kOtherSettings,  // logged with other settings, or no start record
};

struct AppendedLog {
  AppendVerdict verdict = AppendVerdict::kNewLog;
  Record start;  // its first start record
  std::uint64_t last_seq = 0;
  std::vector<std::uint64_t> last_channel_seq = std::vector<std::uint64_t>(4, 0);
  // The file is whole up to whole_length bytes; the rest is to be cut.
  bool cut_tail = false;
  std::uint64_t whole_length = 0;
};

AppendedLog appended_log(const LoadedLog& log, const LogSettings& settings);

}  // namespace gm::gmlog
