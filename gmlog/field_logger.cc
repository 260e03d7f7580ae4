/*
 * Carries a logging run from its first record to its stop record. run() fixes the start on both
 * clocks, sets up the writer and the meter, then lets take_slot() read the channels in turn until
 * should_stop() says the end has come. end_status_ and end_reason_ are the shared stop signal: a
 * method that meets a reason to end sets them and returns, and the loops look at them before going
 * on. Records go out through write(), which needs writer_ in place. finish() closes the run, also
 * after a set-up that failed.
 */
#include "gmlog/field_logger.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "common/gm_commands.h"
#include "platform/interrupts.h"

namespace gm::gmlog {
namespace {

using TimePoint = MonotonicClock::TimePoint;
using WallDuration = MonotonicClock::WallTime::duration;
// Also the limit for range changes and for the unlock at the end, not for set_up() alone.
constexpr int kSetUpAttempts = 10;
constexpr int kReadingAttempts = 3;
constexpr int kSighup = 1;  // the signal number on every host, as 129 tells it

double seconds_of(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// Each number becomes one character, so both must be 0 to 9: "MO", channel 2 and value 1 give
// "MO21".
std::string setup_command(const char* letters, int channel, int value) {
  return std::string(letters) + static_cast<char>('0' + channel) + static_cast<char>('0' + value);
}

const char* signal_reason(int signal_number) {
  switch (signal_number) {
    case kSighup:
      return "SIGHUP";
    case 2:
      return "SIGINT";
    case 15:
      return "SIGTERM";
  }
  return "signal";
}

}  // namespace

Record start_record(const LogSettings& settings, const std::string& utc) {
  Record channels = Record::array();
  for (int c : settings.channels) {
    Record channel = Record::object();
    channel["channel"] = c;
    // "as set" marks a setting for which set_up() sends no command, so the meter keeps what it
    // had.
    channel["mode"] = settings.mode ? Record(*settings.mode) : Record("as set");
    channel["range"] = settings.auto_range ? Record("auto")
                       : settings.range    ? Record(*settings.range)
                                           : Record("as set");
    channel["peak"] = settings.peak ? "on" : "as set";
    channels.push_back(channel);
  }
  Record r = Record::object();
  r["type"] = "start";
  r["program"] = "gmlog";
  r["version"] = GM_VERSION;
  r["format_version"] = kLogFormatVersion;
  r["command"] = settings.command_line;
  r["device"] = settings.device;
  r["line"] = settings.line;
  r["channels"] = channels;
  // A fast run is logged with interval 0, and same_settings() compares that field, so a fast log
  // does not match a run with a set interval.
  r["interval"] = settings.fast ? 0.0 : whole_microseconds(seconds_of(settings.interval));
  r["unit"] = unit_name(settings.unit);
  Record limits = Record::array();
  for (const LogSettings::Limit& l : settings.limits) {
    limits.push_back(
        {{"channel", l.channel}, {"low", l.low}, {"high", l.high}, {"hysteresis", l.hysteresis}});
  }
  r["limits"] = limits;
  r["utc"] = utc;
  r["host"] = settings.host;
  if (!settings.run_id.empty()) r["run_id"] = settings.run_id;
  return r;
}

// A key missing from both records reads as null on each side and so counts as the same.
bool same_settings(const Record& a, const Record& b) {
  for (const char* key : {"device", "line", "channels", "interval", "unit"}) {
    if (a.value(key, Record()) != b.value(key, Record())) return false;
  }
  return true;
}

// Settings and link are held by reference, like the clock, and must outlive the logger. The
// sequence numbers are indexed by channel number, so channels must lie in 0 to 3.
FieldLogger::FieldLogger(const LogSettings& settings, MeterLink& link, LogOutputs outputs,
                         MonotonicClock& clock)
    : settings_(settings),
      link_(link),
      out_(std::move(outputs)),
      clock_(clock),
      channel_seq_(4, 0),
      limits_(settings.limits, settings.unit),
      summary_(settings.channels, settings.unit),
      schedule_(settings.interval, settings.fast, settings.duration) {}

double FieldLogger::seconds_since_start() const {
  return whole_microseconds(seconds_of(now() - start_time_));
}

std::string FieldLogger::utc_now() const {
  // The wall clock as the monotonic one sees it: start plus elapsed time,
  // so a step of the wall clock does not reorder the records.
  return utc_text(start_utc_ + std::chrono::duration_cast<WallDuration>(now() - start_time_));
}

// Needs writer_, which run() creates before the first record. A failure does not throw or return
// anything: it is left in end_status_ for the loops to find. An interrupt that breaks a blocked
// write replaces an end already set, while other errors keep the earlier one.
void FieldLogger::write(const Record& record) {
  std::optional<OsError> error = writer_->add(record);
  if (!error) return;
  if (error->error_number == EINTR && pending_interrupt() != 0) {
    // Held up by a reader that does not read, and then interrupted.
    int signal_number = pending_interrupt();
    end_status_ = interrupt_exit_status(signal_number);
    end_reason_ = std::string("interrupted (") + signal_reason(signal_number) + ")";
    return;
  }
  write_error_ = error;
  if (!end_status_) {
    // EPIPE means a departed reader only when the records go to standard output; on any other
    // output it counts as a write error.
    bool reader_gone = out_.records_to_standard_output && error->error_number == EPIPE;
    end_status_ = reader_gone ? kExitReaderGone : kExitWriteError;
    end_reason_ = reader_gone ? "reader closed the output" : "write error";
  }
}

// Also run by answers_again() after a loss, so it must be fit to repeat. It stops at the first
// command not accepted, with the end status already set, and callers need only the false.
bool FieldLogger::set_up() {
  std::vector<std::string> commands;
  if (settings_.lock) commands.push_back(LOCK_ON);
  for (int c : settings_.channels) {
    if (settings_.mode) commands.push_back(setup_command("MO", c, *settings_.mode));
    if (settings_.range) commands.push_back(setup_command("RA", c, *settings_.range));
    // Sends the range last chosen by adjust_range(), so after a reconnect a channel resumes where
    // it was and not at the initial 4.
    if (settings_.auto_range) commands.push_back(setup_command("RA", c, range_[c]));
    if (settings_.peak) commands.push_back(setup_command("PE", c, 2));
  }
  for (const std::string& command : commands) {
    ExchangeResult r = link_.exchange(command, true, kSetUpAttempts);
    // Noted as soon as it is answered, so that finish() unlocks the panel even when a later set-up
    // command fails.
    if (command == LOCK_ON && r.outcome == Outcome::kAnswered) locked_ = true;
    if (r.outcome == Outcome::kLost) {
      end_status_ = kExitNoLink;
      end_reason_ = "device lost";
      return false;
    }
    if (r.outcome != Outcome::kAnswered) {
      end_status_ = kExitNotAnswering;
      end_reason_ = "meter did not accept " + command;
      if (out_.notices) out_.notices->set_up_refused(link_.name(), command, r.attempts, r.reply);
      return false;
    }
  }
  return true;
}

// One channel's reading, from the exchange to the record and what follows from it. A lost device
// returns before the sequence numbers move, so it leaves no hole in them; a failed exchange does
// take a number and is logged as "failed".
void FieldLogger::take_reading(int channel) {
  std::string command = on_channel(MEASURE1, channel);
  // Both times are taken before the exchange, so retries and a slow reply do not shift the
  // reading's stamp.
  double t = seconds_since_start();
  std::string utc = utc_now();
  ExchangeResult r = link_.exchange(command, false, kReadingAttempts);
  if (r.outcome == Outcome::kLost) {
    lose_contact("device lost", t, utc);
    return;
  }
  ReadingRecord reading;
  reading.seq = ++seq_;
  reading.channel = channel;
  reading.channel_seq = ++channel_seq_[channel];
  reading.utc = utc;
  reading.t = t;
  reading.round_trip = whole_microseconds(seconds_of(r.round_trip));
  // An answered reply loses its first three characters here; any other is kept whole, so the log
  // shows what came.
  reading.raw = r.outcome == Outcome::kAnswered ? r.reply.substr(3) : r.reply;
  ReadingValue value = r.outcome == Outcome::kAnswered ? read_value(reading.raw, settings_.unit)
                                                       : ReadingValue{"failed", std::nullopt};
  reading.value = value.value;
  reading.unit = unit_name(settings_.unit);
  reading.status = value.status;
  summary_.add(reading);
  if (value.status == "failed") {
    // The first failure marks where a gap would begin and how many overruns there were by then.
    // The count runs across channels: with two channels, ten failures in a row are five slots.
    if (failures_in_a_row_++ == 0) {
      failing_since_t_ = t;
      failing_since_utc_ = utc;
      overruns_before_failing_ = summary_.overruns();
    }
  } else {
    failures_in_a_row_ = 0;
  }
  write(to_record(reading));
  if (out_.notices) out_.notices->reading(reading);
  if (out_.display != nullptr) out_.display->reading(reading, summary_.statistics(channel));
  check_limits(reading);
  if (settings_.auto_range && r.outcome == Outcome::kAnswered)
    adjust_range(channel, reading.raw, reading.channel_seq);
  if (failures_in_a_row_ >= kMaxFailuresInARow && !end_status_) {
    // A run of failures is the meter gone quiet: one gap from the first,
    // and the slots missed since then are the gap's, not overruns.
    failures_in_a_row_ = 0;
    summary_.take_back_overruns_to(overruns_before_failing_);
    lose_contact("meter not answering", failing_since_t_, failing_since_utc_);
  }
}

template <typename GapOrEvent>
void FieldLogger::numbered(GapOrEvent& record) const {
  // Takes the numbers without advancing them, so readings stay consecutive. A record of no
  // particular channel gets channel_seq 0.
  record.seq = seq_;
  record.channel_seq = record.channel ? channel_seq_[*record.channel] : 0;
}

void FieldLogger::event(RecordChannel channel, const std::string& kind, const std::string& detail) {
  EventRecord e{channel, utc_now(), seconds_since_start(), kind, detail};
  numbered(e);
  write(to_record(e));
  if (out_.notices) out_.notices->event(e);
}

void FieldLogger::check_limits(const ReadingRecord& reading) {
  // A failed reading has no value, so it neither raises nor ends an alarm.
  if (!reading.value) return;
  for (const LimitCrossing& crossing : limits_.check(reading.channel, *reading.value)) {
    event(crossing.channel, crossing.entered ? "alarm_enter" : "alarm_leave", crossing.detail);
    if (out_.display != nullptr) {
      out_.display->alarm(crossing.channel, crossing.entered);
      out_.display->bell();
    }
    // Only the first alarm names the end. The loop goes on, so further crossings of the same
    // reading are still logged.
    if (crossing.entered && settings_.stop_on_alarm && !end_status_) {
      end_status_ = kExitAlarm;
      end_reason_ = "alarm on channel " + std::to_string(crossing.channel);
    }
  }
}

// The raw text is read again in gauss because full scale is reckoned in gauss, whatever unit the
// log uses. For range 4 full scale is 3 * 10^3 = 3000, so a reading under 270 goes down to range
// 3, whose full scale is 300. As 9 % lies below that next full scale, the value still fits after
// the step and the range does not swing back at once.
void FieldLogger::adjust_range(int channel, const std::string& raw, std::uint64_t channel_seq) {
  int range = range_[channel];
  ReadingValue gauss = read_value(raw, Unit::kGauss);
  int wanted = range;
  double full_scale = 3.0 * std::pow(10.0, range - 1);
  if (gauss.status == "overload" && range < 7) wanted = range + 1;
  if (gauss.value && std::fabs(*gauss.value) < 0.09 * full_scale && range > 1) wanted = range - 1;
  if (wanted == range) return;
  ExchangeResult r = link_.exchange(setup_command("RA", channel, wanted), true, kSetUpAttempts);
  if (r.outcome != Outcome::kAnswered) return;  // tried again after the next reading
  // Changed only once the meter has accepted the command, so range_ never runs ahead of what
  // set_up() would have to restore.
  range_[channel] = wanted;
  event(channel, "range",
        std::to_string(range) + " -> " + std::to_string(wanted) + " after reading " +
            std::to_string(channel_seq) +
            (gauss.status == "overload" ? " (OVERLOAD)" : " (below 9 %)"));
}

void FieldLogger::serve_display(bool force) {
  if (out_.display == nullptr) return;
  // Takes all waiting keys before drawing, so the frame already counts their marks. take_key()
  // gives 0 when none is left.
  for (int key; (key = out_.display->take_key()) != 0;) {
    if (key == 'm') event(std::nullopt, "mark", std::to_string(++marks_));
    if (key == 'q' && !end_status_) {
      end_status_ = interrupt_exit_status(2);
      end_reason_ = "quit (q)";
    }
  }
  if (out_.display->hung_up()) {
    // The terminal closed (a dropped connection): the run ends as its
    // SIGHUP ends it, whether or not that signal came, unless it was asked
    // to outlive its terminal; then only the display stops. Not by raising
    // the interrupt flag: the SIGHUP that often follows would then be a
    // second interrupt, which ends the process on the spot.
    out_.display = nullptr;
    if (!settings_.no_hangup && !end_status_) {
      end_status_ = interrupt_exit_status(kSighup);
      end_reason_ = std::string("interrupted (") + signal_reason(kSighup) + ")";
    }
    return;
  }
  out_.display->draw(summary_.display_counts(marks_), force);
}

void FieldLogger::wait_for_slot(TimePoint due) {
  if (out_.display == nullptr) {
    link_.wait_until(due);
    return;
  }
  // Keys and the redraw every 100 ms while the slot is not yet due.
  while (now() < due && !pending_interrupt() && !end_status_ && !link_.lost()) {
    link_.wait_until(std::min(due, now() + std::chrono::milliseconds(100)));
    serve_display();
  }
}

void FieldLogger::write_gap(double since_t, const std::string& since_utc,
                            const std::string& reason) {
  GapRecord gap{std::nullopt, since_utc, since_t, utc_now(), seconds_since_start(), reason};
  numbered(gap);
  summary_.add_gap(gap.end_t - since_t);
  write(to_record(gap));
}

// A single attempt is enough for the probe, as lose_contact() repeats the whole call. False has
// two meanings: still away, or back but set-up failed, and only the second sets end_status_.
bool FieldLogger::answers_again() {
  if (!link_.reopen()) return false;
  std::string probe = on_channel(MEASURE1, settings_.channels.front());
  if (link_.exchange(probe, false, 1).outcome != Outcome::kAnswered) return false;
  // The lock is to be proved afresh: set_up() sets this again once the lock command is answered.
  locked_ = false;
  return set_up();
}

bool FieldLogger::duration_reached() const { return schedule_.ended(now()); }

TimePoint FieldLogger::now() const { return clock_.now(); }

void FieldLogger::lose_contact(const std::string& reason, double since_t,
                               const std::string& since_utc) {
  using std::chrono::seconds;
  // Tries about a second apart, backing off to ten, and one more at the
  // end of the window: a device back before the window is spent resumes.
  TimePoint give_up = now() + settings_.reconnect;
  // The pause doubles up to ten seconds. With 20 seconds to reconnect and tries that take no time,
  // they fall at 1, 3, 7, 15 and 20 seconds; the last is cut short by give_up.
  std::chrono::nanoseconds pause = seconds(1);
  bool back = false;
  while (settings_.reconnect.count() > 0 && !pending_interrupt() && !end_status_) {
    TimePoint next_try = std::min(now() + pause, give_up);
    TimePoint wake = schedule_.no_later_than_the_end(next_try);
    clock_.sleep_until(wake);
    if (pending_interrupt() || duration_reached()) break;
    if (answers_again()) {
      back = true;
      break;
    }
    // A set-up refused by a meter that answers is no loss of contact.
    if (end_status_) return;
    if (now() >= give_up) break;
    pause = std::min<std::chrono::nanoseconds>(pause * 2, seconds(10));
  }
  // Written whether or not the device came back, and before the resume event, so the log shows the
  // gap and then its end. With a reconnect time of zero the loop is skipped and this comes at
  // once.
  write_gap(since_t, since_utc, reason);
  if (back) {
    EventRecord resume{std::nullopt, utc_now(), seconds_since_start(), "resume", "after " + reason};
    numbered(resume);
    write(to_record(resume));
    schedule_.after_gap();
    return;
  }
  if (pending_interrupt() || end_status_) return;  // should_stop() names it
  // Compares with the text take_reading() passes in, so the two must be changed together.
  bool lost = reason == "device lost";
  end_status_ = lost ? kExitNoLink : kExitNotAnswering;
  if (duration_reached()) {
    // The run's end came while the device was away: the log covers the
    // time asked for, but it ends in a gap (run() says so).
    end_reason_ = "duration reached";
    return;
  }
  end_reason_ = reason;
  if (out_.notices)
    out_.notices->contact_ended(link_.name(), lost, settings_.reconnect.count() > 0);
}

MonotonicClock::WallTime FieldLogger::wall_now() const { return clock_.wall_now(); }

void FieldLogger::check_wall_clock() {
  // The offset is how far the wall clock now stands from start plus elapsed time. It is stored
  // only when reported, so small shifts add up: two of 0.6 s give one event of +1.200 s at the
  // second.
  auto offset = std::chrono::duration_cast<std::chrono::nanoseconds>(
      wall_now() - (start_utc_ + std::chrono::duration_cast<WallDuration>(now() - start_time_)));
  if (std::chrono::abs(offset - wall_offset_) < std::chrono::seconds(1)) return;
  char detail[96];
  std::snprintf(detail, sizeof detail, "wall clock stepped by %+.3f s",
                std::chrono::duration<double>(offset - wall_offset_).count());
  wall_offset_ = offset;
  event(std::nullopt, "clock_step", detail);
}

void FieldLogger::take_slot() {
  check_wall_clock();
  double t = seconds_since_start();
  summary_.slot_started(t);
  std::uint64_t readings_before = summary_.readings();
  for (int channel : settings_.channels) {
    if (end_status_) return;
    take_reading(channel);
  }
  // A slot cut short by a lost device is not one of the count: some
  // channel has no reading in it.
  if (summary_.readings() - readings_before == settings_.channels.size()) ++counted_slots_;
  serve_display();
}

// Besides answering, this records why the run ends, so later calls give the same answer. An end
// already set comes first, then an interrupt, then the count and the duration.
bool FieldLogger::should_stop() {
  if (end_status_) return true;
  if (int signal_number = pending_interrupt()) {
    end_status_ = interrupt_exit_status(signal_number);
    end_reason_ = std::string("interrupted (") + signal_reason(signal_number) + ")";
    return true;
  }
  if (settings_.count && counted_slots_ >= *settings_.count) {
    end_status_ = 0;
    end_reason_ = "count reached";
    return true;
  }
  if (duration_reached()) {
    end_status_ = 0;
    end_reason_ = "duration reached";
    return true;
  }
  return false;
}

// The unlock needs the link, so it comes before release(). The summary goes out after the stop
// record and the last forced frame.
void FieldLogger::finish(int status, const std::string& reason) {
  if (locked_) {
    // The panel goes back to the person however the run ended.
    ExchangeResult r = link_.exchange(LOCK_OFF, true, kSetUpAttempts);
    if (r.outcome != Outcome::kAnswered) {
      if (out_.notices) out_.notices->panel_left_locked(link_.name());
    }
  }
  link_.release();
  double t = seconds_since_start();
  Record stop = Record::object();
  stop["type"] = "stop";
  stop["utc"] = utc_now();
  stop["t"] = t;
  stop["reason"] = reason;
  stop["exit_status"] = status;
  summary_.fill_stop_record(&stop);
  write(stop);
  serve_display(true);
  if (out_.notices) out_.notices->summary(summary_.text(reason));
}

int FieldLogger::run() {
  start_time_ = now();
  schedule_.start(start_time_);
  // Read right after the monotonic start, since utc_now() adds elapsed time to this pair.
  start_utc_ = wall_now();
  bool appending = !out_.appended_start.is_null();
  start_ = appending ? out_.appended_start : start_record(settings_, utc_text(start_utc_));
  writer_.emplace(*out_.records, settings_.format, start_, clock_);
  if (!appending) {
    write(start_);
  } else {
    // The appended log's numbers carry on, so the next reading gets last_seq + 1, while t counts
    // from this run's start.
    seq_ = out_.last_seq;
    channel_seq_ = out_.last_channel_seq;
    EventRecord resume{std::nullopt, utc_now(), 0.0, "resume",
                       "appended by " + settings_.command_line};
    numbered(resume);
    write(to_record(resume));
  }
  if (!end_status_ && set_up()) {
    while (!should_stop()) {
      take_slot();
      // Asked again so that no time is spent waiting for a slot that will not be taken, as after
      // the last one of the count.
      if (should_stop()) break;
      if (schedule_.back_to_back()) continue;
      Schedule::Next next = schedule_.next(now());
      summary_.add_overruns(next.overruns);
      wait_for_slot(next.due);
    }
  }
  int status = end_status_.value_or(0);
  bool asked_end = end_reason_ == "count reached" || end_reason_ == "duration reached";
  // Not one reading answered: the end asked for came, but nothing of the
  // field was logged.
  std::uint64_t readings = summary_.readings();
  // Five readings asked for and all five failed gives 5 == 5, and the status turns from 0 to
  // kExitNotAnswering.
  bool never_answered = asked_end && readings == summary_.failed();
  if (never_answered) status = kExitNotAnswering;
  finish(status, end_reason_.empty() ? "ended" : end_reason_);
  // After the summary (and the display's last frame), where it stays in sight.
  if (out_.notices == nullptr) return status;
  if (never_answered) {
    out_.notices->never_answered(link_.name(), readings);
  } else if (asked_end && status != 0) {
    out_.notices->away_at_the_end(link_.name(), status == kExitNoLink);
  }
  if (write_error_ && status != kExitReaderGone) out_.notices->write_failed(*write_error_);
  return status;
}

}  // namespace gm::gmlog
