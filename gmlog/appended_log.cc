/*
 * Works out whether a log can be continued and after which sequence numbers. The checks go from
 * the log's own state to its form to its settings, and the first that applies decides the verdict,
 * so the numbers count only with kContinue.
 */
#include "gmlog/appended_log.h"

#include <algorithm>

#include "gmlog/field_logger.h"

namespace gm::gmlog {

AppendedLog appended_log(const LoadedLog& log, const LogSettings& settings) {
  AppendedLog a;
  if (log.empty) return a;
  if (!log.error.empty()) {
    a.verdict = AppendVerdict::kUnreadable;
    return a;
  }
  if (log.format != settings.format) {
    a.verdict = AppendVerdict::kOtherForm;
    return a;
  }
  for (const Record& r : log.parsed.records) {
    if (r.value("type", "") == "start" && a.start.is_null()) a.start = r;
    if (r.value("type", "") != "reading") continue;
    a.last_seq = std::max(a.last_seq, r["seq"].get<std::uint64_t>());
    int channel = r["channel"].get<int>();
    // The vector has four slots so that channels 1 to 3 index it directly; another channel still
    // counts towards last_seq.
    if (channel >= 1 && channel <= 3) {
      a.last_channel_seq[channel] =
          std::max(a.last_channel_seq[channel], r["channel_seq"].get<std::uint64_t>());
    }
  }
  if (a.start.is_null() || !same_settings(a.start, start_record(settings, ""))) {
    a.verdict = AppendVerdict::kOtherSettings;
    return a;
  }
  a.verdict = AppendVerdict::kContinue;
  a.cut_tail = log.parsed.cut_last_line;
  a.whole_length = log.parsed.whole_length;
  return a;
}

}  // namespace gm::gmlog
