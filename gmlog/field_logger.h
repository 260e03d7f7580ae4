// With a live display, 'm' writes a numbered mark event and 'q' ends the
// run as Ctrl-C does (130). A terminal that hangs up ends the run as
// SIGHUP does (129), or with no_hangup stops the display alone.
//
// A lost device or a silent meter is one gap record, from its first
// failure on: the device is opened again after a second, then backing off
// to ten, until the reconnect time is spent, the last try at its end;
// once a MEASURE of the first channel is answered (that probe is not
// logged) the set-up is sent again, a resume event written, and the run
// goes on with the same sequence. The duration's end ends the wait at once
// (the gap's end, then the stop record).
//
// A logging run: the set-up commands, then one MEASURE exchange per
// channel in every slot of the schedule, each written at once as a
// record, until the count, the duration, an interrupt, a closed reader or
// a write error ends it; then the panel is unlocked if it was locked, and
// the stop record is written.
//
// Slots lie on the monotonic clock at start + k x interval, never "sleep
// after the read": a slot that has passed before its turn while the meter
// was there is counted as an overrun and skipped, not shifted; the slots
// of a gap are the gap's, and after it the schedule starts again from
// then. With fast set, slots follow back to back. The count is of slots
// with a reading of every channel (failed or not); one cut short by a
// lost device does not count.
//
// Exit statuses (common/cli/exit_status.h):
//   0 the count or duration reached, 1 the device lost and not back within
//   the reconnect time (or by the duration's end), 2 the meter not
//   answering (set-up refused, or kMaxFailuresInARow exchanges in a row
//   failed and no answer within the reconnect time or by the duration's
//   end, or not one reading answered by the count's or duration's end),
//   74 a write error, 129 / 130 / 143 SIGHUP / SIGINT / SIGTERM,
//   141 the reader of standard output went away, 3 a limit crossed with
//   --stop-on-alarm.
//
// Limits: a value outside [low, high] enters the alarm (an "alarm_enter"
// event); it is left ("alarm_leave") only once a value lies inside
// [low + hysteresis, high - hysteresis], so that noise at an edge gives
// one event, not a storm. Auto range: on OVERLOAD the channel goes one
// range up, below 9 % of full scale one down, each change a "range" event
// naming the reading it followed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/exit_status.h"
#include "gmlog/live_display.h"
#include "gmlog/log_formats.h"
#include "gmlog/meter_link.h"
#include "gmlog/reading_value.h"
#include "gmlog/records.h"
#include "gmlog/statistics.h"
#include "platform/monotonic_clock.h"
#include "platform/record_file.h"

namespace gm::gmlog {

inline constexpr int kMaxFailuresInARow = 10;

struct LogSettings {
  std::vector<int> channels{1};
  std::chrono::nanoseconds interval{std::chrono::seconds(1)};
  bool fast = false;
  std::optional<std::chrono::nanoseconds> duration;
  std::optional<std::uint64_t> count;  // readings of each channel
  std::optional<int> mode;             // 1 to 4
  std::optional<int> range;            // 1 to 7
  bool peak = false;
  bool lock = false;
  bool auto_range = false;  // --range=auto: one range up on OVERLOAD, down below 9 % of full scale
  // --limit=CH:LOW:HIGH[:HYST], in the log's unit.
  struct Limit {
    int channel = 1;
    double low = 0.0;
    double high = 0.0;
    double hysteresis = 0.0;
  };
  std::vector<Limit> limits;
  bool stop_on_alarm = false;
  // --no-hangup: a run that outlives its terminal (SIGHUP ignored, the
  // display stopped when the terminal closes).
  bool no_hangup = false;
  // How long a lost device or a silent meter is tried again before the
  // run ends; 0: not at all.
  std::chrono::nanoseconds reconnect{std::chrono::minutes(5)};
  Unit unit = Unit::kGauss;
  LogFormat format = LogFormat::kCsv;
  // What the start record names.
  std::string command_line;
  std::string device;
  std::string line;  // "9600,8N1"
  std::string host;
};

// Where a run's records and lines go.
struct LogOutputs {
  RecordFile* records = nullptr;
  bool records_to_standard_output = false;  // a failure to write them is the reader gone
  std::FILE* lines = nullptr;               // one line per reading and the summary; null for none
  std::FILE* messages = stderr;  // what a person must act on (and the summary without lines)
  // The log continued by --append: its start record, the last sequence
  // numbers; null start for a new log.
  Record appended_start;
  std::uint64_t last_seq = 0;
  std::vector<std::uint64_t> last_channel_seq = std::vector<std::uint64_t>(4, 0);
  // The live display on a terminal; null for none.
  LiveDisplay* display = nullptr;
};

// The start record of `settings` at `utc`.
Record start_record(const LogSettings& settings, const std::string& utc);

// True when a log's start record was made with the same settings (what
// --append requires): device, line, channels, interval, unit.
bool same_settings(const Record& a, const Record& b);

class FieldLogger {
 public:
  // The run reads the time and sleeps on `clock`, which must outlive it.
  // UTC times are the start's wall clock plus monotonic time, so a step of
  // the wall clock (a correction by hand or NTP) is a "clock_step" event,
  // never times out of order.
  FieldLogger(const LogSettings& settings, MeterLink& link, LogOutputs outputs,
              MonotonicClock& clock);
  // Runs to the end; returns the exit status.
  int run();

 private:
  bool set_up();
  void lose_contact(const std::string& reason, double since_t, const std::string& since_utc);
  bool answers_again();
  void check_limits(const Record& reading);
  void serve_display(bool force = false);
  void wait_for_slot(MonotonicClock::TimePoint due);
  void adjust_range(int channel, const std::string& raw, std::uint64_t channel_seq);
  void event(const Record& channel, const std::string& kind, const std::string& detail);
  void write_gap(double since_t, const std::string& since_utc, const std::string& reason);
  void take_slot();
  // Readings a second of each channel: the slots taken after the first,
  // over the time from the first to the last. Not the count over the run's
  // length, which overstates a short run by one reading (three readings a
  // second apart are one a second, not 1.5); 0 before a second slot.
  double achieved_rate() const;
  void take_reading(int channel);
  void write(const Record& record);
  void finish(int status, const std::string& reason);
  double seconds_since_start() const;
  std::string utc_now() const;
  bool should_stop();
  void print_line(const Record& reading);
  void print_summary(const Record& stop);
  // "228 readings (228 OVERLOAD)": the channel's readings without a value
  // and why; "" when every reading had one.
  std::string without_value_text(int channel) const;
  bool duration_reached() const;
  // `when`, or the end of the run's duration if that comes first.
  MonotonicClock::TimePoint no_later_than_the_end(MonotonicClock::TimePoint when) const;

  const LogSettings& settings_;
  MeterLink& link_;
  LogOutputs out_;
  MonotonicClock& clock_;
  Record start_;
  MonotonicClock::TimePoint start_time_;
  MonotonicClock::WallTime start_utc_;
  std::uint64_t seq_ = 0;
  std::vector<std::uint64_t> channel_seq_;
  std::vector<RunningStatistics> stats_;
  std::uint64_t readings_ = 0, failed_ = 0, overruns_ = 0;
  // Per channel, readings without a value by status ("overload", "failed"...).
  std::vector<std::map<std::string, std::uint64_t>> no_value_ =
      std::vector<std::map<std::string, std::uint64_t>>(4);
  std::uint64_t overruns_before_failing_ = 0;  // overruns_ at the first of the failures in a row
  int failures_in_a_row_ = 0;
  std::optional<double> first_slot_t_, last_slot_t_;
  double min_interval_ = 0.0, max_interval_ = 0.0;
  std::uint64_t slots_ = 0;
  std::uint64_t counted_slots_ = 0;  // slots with a reading (failed or not) of every channel
  std::optional<int> end_status_;
  std::string end_reason_;
  std::optional<OsError> write_error_;
  bool records_held_ = false;  // the output stopped taking records, then an interrupt came
  MonotonicClock::TimePoint last_sync_;
  bool locked_ = false;
  double failing_since_t_ = 0.0;
  std::string failing_since_utc_;
  double gap_seconds_ = 0.0;
  bool resumed_ = false;
  std::uint64_t marks_ = 0;
  std::chrono::nanoseconds wall_offset_{0};  // wall clock less start + monotonic time, last seen
  void check_wall_clock();
  MonotonicClock::WallTime wall_now() const;
  std::vector<bool> in_alarm_ = std::vector<bool>(8, false);  // per limit
  std::vector<int> range_ = std::vector<int>(
      4,
      4);  // per channel, with auto range  // contact came back: the schedule starts again from now
};

}  // namespace gm::gmlog
