// What a logging run adds up to, kept as it goes: readings (failed ones
// among them), overruns, the slots and the time between them, gap time,
// per channel the statistics of the values and the readings without one;
// and from them the stop record and the summary printed at the end.
//
// The achieved rate is readings a second of each channel: the slots after
// the first over the time from the first to the last. Not the count over
// the run's length, which overstates a short run by one reading (three
// readings a second apart are one a second, not 1.5); 0 before a second
// slot.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gmlog/live_display.h"
#include "gmlog/reading_value.h"
#include "gmlog/records.h"
#include "gmlog/statistics.h"

namespace gm::gmlog {

class RunSummary {
 public:
  // `channels` 1 to 3; `unit` the log's.
  RunSummary(std::vector<int> channels, Unit unit);

  // A slot begins at `t` (seconds from the start).
  void slot_started(double t);
  void add(const ReadingRecord& reading);
  void add_overruns(std::uint64_t n) { overruns_ += n; }
  // Overruns counted since there were `count` are taken back (slots missed
  // while the meter was silent are a gap's, not overruns).
  void take_back_overruns_to(std::uint64_t count) { overruns_ = count; }
  void add_gap(double seconds) { gap_seconds_ += seconds; }

  std::uint64_t readings() const { return readings_; }
  std::uint64_t failed() const { return failed_; }
  std::uint64_t overruns() const { return overruns_; }
  double achieved_rate() const;
  const RunningStatistics& statistics(int channel) const { return stats_[channel]; }
  DisplayCounts display_counts(std::uint64_t marks) const;

  // The stop record's members from "readings" on.
  void fill_stop_record(Record* stop) const;
  // "gmlog: REASON after N readings (F failed), O overruns; R readings/s
  // per channel", then a line per channel.
  std::string text(const std::string& reason) const;

 private:
  // "228 readings (228 OVERLOAD)": the channel's readings without a value
  // and why; "" when every reading had one.
  std::string without_value_text(int channel) const;

  std::vector<int> channels_;
  Unit unit_;
  std::uint64_t readings_ = 0, failed_ = 0, overruns_ = 0, slots_ = 0;
  std::optional<double> first_slot_t_, last_slot_t_;
  double min_interval_ = 0.0, max_interval_ = 0.0;
  double gap_seconds_ = 0.0;
  std::vector<RunningStatistics> stats_ = std::vector<RunningStatistics>(4);
  // Per channel, readings without a value by status ("overload", "failed"...).
  std::vector<std::map<std::string, std::uint64_t>> no_value_ =
      std::vector<std::map<std::string, std::uint64_t>>(4);
};

}  // namespace gm::gmlog
