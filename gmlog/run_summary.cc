/*
 * Gathers a run's counts, slot times and per-channel statistics, and gives them out as the stop
 * record's members and as the printed summary. Slots and readings are fed in separately: the rate
 * and the intervals come from slot_started(), the counts and statistics from add(). The
 * per-channel vectors are indexed by the channel number itself, so with channels 1 to 3 element 0
 * stays unused.
 */
#include "gmlog/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace gm::gmlog {

RunSummary::RunSummary(std::vector<int> channels, Unit unit)
    : channels_(std::move(channels)), unit_(unit) {}

void RunSummary::slot_started(double t) {
  if (last_slot_t_) {
    double gap = t - *last_slot_t_;
    // slots_ does not count the new slot yet, so 1 means this is the first gap. It has to replace
    // the initial 0.0, which std::min would otherwise keep for the whole run; for the maximum 0.0
    // is a fit start.
    min_interval_ = slots_ == 1 ? gap : std::min(min_interval_, gap);
    max_interval_ = std::max(max_interval_, gap);
  }
  if (!first_slot_t_) first_slot_t_ = t;
  last_slot_t_ = t;
  ++slots_;
}

void RunSummary::add(const ReadingRecord& reading) {
  ++readings_;
  if (!reading.value) ++no_value_[reading.channel][reading.status];
  if (reading.status == "failed") ++failed_;
  // Only readings with a value reach the statistics; the others were tallied by status above,
  // which is what without_value_text() reports.
  if (reading.value) stats_[reading.channel].add(*reading.value);
}

double RunSummary::achieved_rate() const {
  // Slots that all share one time would otherwise divide by zero.
  if (slots_ < 2 || *last_slot_t_ <= *first_slot_t_) return 0.0;
  return static_cast<double>(slots_ - 1) / (*last_slot_t_ - *first_slot_t_);
}

DisplayCounts RunSummary::display_counts(std::uint64_t marks) const {
  return {achieved_rate(), overruns_, failed_, gap_seconds_, marks};
}

void RunSummary::fill_stop_record(Record* stop) const {
  Record& r = *stop;
  r["readings"] = readings_;
  r["failed"] = failed_;
  r["overruns"] = overruns_;
  r["gap_seconds"] = whole_microseconds(gap_seconds_);
  // Rounded to six decimals here and in text(), so that the summary prints the figure the record
  // holds.
  r["achieved_rate"] = std::round(achieved_rate() * 1e6) / 1e6;
  r["min_interval"] = whole_microseconds(min_interval_);
  r["max_interval"] = whole_microseconds(max_interval_);
  Record statistics = Record::array();
  for (int c : channels_) statistics.push_back(stats_[c].to_record(c));
  r["statistics"] = statistics;
}

std::string RunSummary::without_value_text(int channel) const {
  // The statuses as the meter shows them, and gmlog's own for no answer.
  const struct {
    const char* status;
    const char* shown;
  } kinds[] = {{"overload", "OVERLOAD"}, {"no_probe", "NO PROBE"}, {"failed", "failed"}};
  std::uint64_t total = 0;
  std::string why;
  for (const auto& kind : kinds) {
    // find() is used because operator[] on the map would insert a status, which a const method
    // cannot do. With 3 overloads and 1 failure the result is "4 readings (3 OVERLOAD, 1 failed)".
    auto found = no_value_[channel].find(kind.status);
    if (found == no_value_[channel].end()) continue;
    total += found->second;
    why += (why.empty() ? "" : ", ") + std::to_string(found->second) + " " + kind.shown;
  }
  if (total == 0) return "";
  return std::to_string(total) + (total == 1 ? " reading (" : " readings (") + why + ")";
}

std::string RunSummary::text(const std::string& reason) const {
  std::string text;
  char line[512];
  std::snprintf(
      line, sizeof line,
      "gmlog: %s after %llu readings (%llu failed), %llu overruns; %.3f readings/s per channel\n",
      reason.c_str(), static_cast<unsigned long long>(readings_),
      static_cast<unsigned long long>(failed_), static_cast<unsigned long long>(overruns_),
      std::round(achieved_rate() * 1e6) / 1e6);
  text += line;
  for (int channel : channels_) {
    const RunningStatistics& s = stats_[channel];
    std::string without = without_value_text(channel);
    // With no values there is no minimum or mean to show, so the line says why instead.
    if (s.count() == 0) {
      text += "  ch" + std::to_string(channel) + "  " +
              (without.empty() ? "no readings" : "no value in " + without) + "\n";
      continue;
    }
    std::snprintf(line, sizeof line,
                  "  ch%d  n=%llu  min=%.10g  max=%.10g  mean=%.10g  sd=%.6g  p-p=%.10g %s",
                  channel, static_cast<unsigned long long>(s.count()), s.min(), s.max(), s.mean(),
                  s.stddev(), s.peak_to_peak(), unit_name(unit_));
    text += line;
    text += (without.empty() ? "" : "; no value in " + without) + "\n";
  }
  return text;
}

}  // namespace gm::gmlog
