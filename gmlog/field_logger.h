// The field logger's run. A run is the set-up commands, then one MEASURE
// exchange per channel in every slot of the Schedule (schedule.h), each
// reading written at once by the RecordWriter (record_writer.h), checked
// by the LimitWatch (limit_watch.h) and added to the RunSummary
// (run_summary.h), until the count, the duration, an interrupt, a closed
// reader or a write error ends it; then the panel is unlocked if it was
// locked, and the stop record is written. The count is of slots with a
// reading of every channel (failed or not); one cut short by a lost
// device does not count. What a person must act on goes to RunNotices
// (run_notices.h), in words that are main's.
//
// A lost device or a silent meter is one gap record, from its first
// failure on: the device is opened again after a second, then backing off
// to ten, until the reconnect time is spent, the last try at its end;
// once a MEASURE of the first channel is answered (that probe is not
// logged) the set-up is sent again, a resume event written, and the run
// goes on with the same sequence. The duration's end ends the wait at once
// (the gap's end, then the stop record).
//
// Auto range: on OVERLOAD the channel goes one range up, below 9 % of full
// scale one down, each change a "range" event naming the reading it
// followed. With a live display, 'm' writes a numbered mark event and 'q'
// ends the run as Ctrl-C does (130). A terminal that hangs up ends the run
// as SIGHUP does (129), or with no_hangup stops the display alone.
//
// Exit statuses (common/cli/exit_status.h):
//   0        the count or duration reached
//   1        the device lost and not back within the reconnect time (or
//            by the duration's end)
//   2        the meter not answering: set-up refused, or kMaxFailuresInARow
//            exchanges in a row failed and no answer within the reconnect
//            time or by the duration's end, or not one reading answered
//            by the count's or duration's end
//   3        a limit crossed with --stop-on-alarm
//   74       a write error
//   129/130/143  SIGHUP / SIGINT / SIGTERM
//   141      the reader of standard output went away
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/exit_status.h"
#include "gmlog/limit_watch.h"
#include "gmlog/live_display.h"
#include "gmlog/log_formats.h"
#include "gmlog/log_settings.h"
#include "gmlog/meter_link.h"
#include "gmlog/reading_value.h"
#include "gmlog/record_writer.h"
#include "gmlog/records.h"
#include "gmlog/run_notices.h"
#include "gmlog/run_summary.h"
#include "gmlog/schedule.h"
#include "gmlog/statistics.h"
#include "platform/monotonic_clock.h"
#include "platform/record_file.h"

namespace gm::gmlog {

inline constexpr int kMaxFailuresInARow = 10;

// Where a run's records and lines go.
struct LogOutputs {
  RecordFile* records = nullptr;
  bool records_to_standard_output = false;  // a failure to write them is the reader gone
  // Told each reading and event, the summary and what a person must act
  // on; null for no one.
  RunNotices* notices = nullptr;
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
  void check_limits(const ReadingRecord& reading);
  void serve_display(bool force = false);
  void wait_for_slot(MonotonicClock::TimePoint due);
  void adjust_range(int channel, const std::string& raw, std::uint64_t channel_seq);
  void event(RecordChannel channel, const std::string& kind, const std::string& detail);
  // Gives a gap or event the seq and channel_seq of the last reading.
  template <typename GapOrEvent>
  void numbered(GapOrEvent& record) const;
  void write_gap(double since_t, const std::string& since_utc, const std::string& reason);
  void take_slot();
  void take_reading(int channel);
  void write(const Record& record);
  void finish(int status, const std::string& reason);
  double seconds_since_start() const;
  std::string utc_now() const;
  bool should_stop();
  bool duration_reached() const;
  MonotonicClock::TimePoint now() const;
  MonotonicClock::WallTime wall_now() const;
  void check_wall_clock();

  const LogSettings& settings_;
  MeterLink& link_;
  LogOutputs out_;
  MonotonicClock& clock_;
  Record start_;
  MonotonicClock::TimePoint start_time_;
  MonotonicClock::WallTime start_utc_;
  std::uint64_t seq_ = 0;
  std::vector<std::uint64_t> channel_seq_;
  LimitWatch limits_;
  RunSummary summary_;
  Schedule schedule_;
  std::uint64_t overruns_before_failing_ = 0;  // overruns at the first of the failures in a row
  int failures_in_a_row_ = 0;
  std::uint64_t counted_slots_ = 0;  // slots with a reading (failed or not) of every channel
  std::optional<int> end_status_;
  std::string end_reason_;
  std::optional<RecordWriter> writer_;
  std::optional<OsError> write_error_;
  bool locked_ = false;
  double failing_since_t_ = 0.0;
  std::string failing_since_utc_;
  std::uint64_t marks_ = 0;
  std::chrono::nanoseconds wall_offset_{0};  // wall clock less start + monotonic time, last seen
  // Per channel, the range auto range has set (range 4 to begin with).
  std::vector<int> range_ = std::vector<int>(4, 4);
};

}  // namespace gm::gmlog
