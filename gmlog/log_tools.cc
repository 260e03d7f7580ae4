/*
 * Reads a written log whole into memory, then either sums up its readings by channel or writes its
 * records out again in a chosen form. Loading puts its outcome in a LoadedLog, whose error and
 * warning texts the reading tools print before they touch the records. The statistics table is
 * built from parsed records alone, one log at a time, and nothing is kept between calls.
 */
#include "gmlog/log_tools.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"

namespace gm::gmlog {

LoadedLog load_log(const std::string& path) {
  LoadedLog log;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log.error = "cannot read " + path + ": " + std::strerror(errno);
    log.exit_status = kExitNoInput;
    return log;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    log.error = "cannot read " + path + ": " + std::strerror(errno);
    log.exit_status = kExitNoInput;
    return log;
  }
  log.empty = text.str().empty();
  log.format = sniff_format(text.str());
  log.parsed = parse_log(text.str(), log.format);
  // An error hides a cut tail: at most one of error and warning is set, and exit_status stays 0
  // when there is only a warning.
  if (!log.parsed.error.empty()) {
    log.error = path + ":" + std::to_string(log.parsed.error_line) + ": " + log.parsed.error;
    log.exit_status = kExitDataError;
  } else if (log.parsed.cut_last_line) {
    log.warning = path + ":" + tail_warning(log.parsed);
  }
  return log;
}

bool load_log_for_reading(const std::string& path, LoadedLog* log, std::FILE* err) {
  *log = load_log(path);
  if (!log->error.empty()) {
    std::fprintf(err, "gmlog: %s\n", log->error.c_str());
    return false;
  }
  if (!log->warning.empty()) std::fprintf(err, "gmlog: %s\n", log->warning.c_str());
  return true;
}

std::vector<ChannelSummary> summarise(const std::vector<Record>& records) {
  // Four slots let channels 1 to 3 index directly; slot 0 stays empty.
  std::vector<ChannelSummary> channels(4);
  for (const Record& r : records) {
    if (r.value("type", "") != "reading" || !r["channel"].is_number_integer()) continue;
    int c = r["channel"].get<int>();
    if (c < 1 || c > 3) continue;
    ChannelSummary& s = channels[c];
    ++s.readings;
    // The unit of the channel's last reading is the one that stays.
    s.unit = r.value("unit", "");
    if (r["value"].is_number()) {
      s.statistics.add(r["value"].get<double>());
    } else {
      ++s.without_value;
    }
  }
  return channels;
}

int run_stats(const std::vector<std::string>& logs, std::FILE* out, std::FILE* err) {
  for (const std::string& path : logs) {
    LoadedLog log;
    // The first log that fails ends the run; tables of the logs before it are already out.
    if (!load_log_for_reading(path, &log, err)) return log.exit_status;
    std::fprintf(out, "%s\n", path.c_str());
    std::fprintf(out, "channel  readings  no value  %14s %14s %14s %14s %14s  unit\n", "min", "max",
                 "mean", "stddev", "peak-to-peak");
    std::vector<ChannelSummary> channels = summarise(log.parsed.records);
    for (int c = 1; c <= 3; ++c) {
      const ChannelSummary& s = channels[c];
      if (s.readings == 0) continue;
      const RunningStatistics& st = s.statistics;
      // With every reading failed, say 5 readings and 5 without a value, there is nothing to
      // compute, so dashes fill the columns.
      if (st.count() == 0) {
        std::fprintf(out, "%7d  %8llu  %8llu  %14s %14s %14s %14s %14s  %s\n", c,
                     static_cast<unsigned long long>(s.readings),
                     static_cast<unsigned long long>(s.without_value), "-", "-", "-", "-", "-",
                     s.unit.c_str());
        continue;
      }
      std::fprintf(out, "%7d  %8llu  %8llu  %14.10g %14.10g %14.10g %14.6g %14.10g  %s\n", c,
                   static_cast<unsigned long long>(s.readings),
                   static_cast<unsigned long long>(s.without_value), st.min(), st.max(), st.mean(),
                   st.stddev(), st.peak_to_peak(), s.unit.c_str());
    }
  }
  return 0;
}

std::string convert_records(const std::vector<Record>& records, LogFormat format) {
  Record start = Record::object();
  for (const Record& r : records) {
    // The first start record serves every record; without one an empty object is passed.
    if (r.value("type", "") == "start") {
      start = r;
      break;
    }
  }
  // Padded as the logger pads a new log, so that a log converted and
  // converted back has the bytes it had.
  std::string text;
  // text.size() is the offset at which the record will begin, so the padding depends on all that
  // was written before it.
  for (const Record& r : records)
    text += page_padded(format_record(r, format, start), format, text.size());
  return text;
}

}  // namespace gm::gmlog
