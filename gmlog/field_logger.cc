#include "gmlog/field_logger.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/interrupts.h"

namespace gm::gmlog {
namespace {

using TimePoint = MonotonicClock::TimePoint;
using WallDuration = MonotonicClock::WallTime::duration;
constexpr int kSetUpAttempts = 10;
constexpr int kReadingAttempts = 3;
constexpr int kSighup = 1;  // the signal number on every host, as 129 tells it

double seconds_of(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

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
  return r;
}

bool same_settings(const Record& a, const Record& b) {
  for (const char* key : {"device", "line", "channels", "interval", "unit"}) {
    if (a.value(key, Record()) != b.value(key, Record())) return false;
  }
  return true;
}

FieldLogger::FieldLogger(const LogSettings& settings, MeterLink& link, LogOutputs outputs,
                         MonotonicClock& clock)
    : settings_(settings),
      link_(link),
      out_(std::move(outputs)),
      clock_(clock),
      channel_seq_(4, 0),
      stats_(4) {}

double FieldLogger::seconds_since_start() const {
  return whole_microseconds(seconds_of(clock_.now() - start_time_));
}

std::string FieldLogger::utc_now() const {
  // The wall clock as the monotonic one sees it: start plus elapsed time,
  // so a step of the wall clock does not reorder the records.
  return utc_text(start_utc_ +
                  std::chrono::duration_cast<WallDuration>(clock_.now() - start_time_));
}

void FieldLogger::write(const Record& record) {
  if (write_error_ || records_held_) return;
  std::string text = format_record(record, settings_.format, start_);
  // The kernel may cut a write short where it crosses a page of the file
  // when the process is killed: a record that would cross one starts on
  // the next page, behind padding that readers skip.
  if (std::optional<std::uint64_t> at = out_.records->end_offset())
    text = page_padded(text, settings_.format, *at);
  if (std::optional<OsError> error = out_.records->append(text)) {
    write_error_ = error;
    if (error->error_number == EINTR && pending_interrupt() != 0) {
      // Held up by a reader that does not read, and then interrupted.
      int signal_number = pending_interrupt();
      end_status_ = interrupt_exit_status(signal_number);
      end_reason_ = std::string("interrupted (") + signal_reason(signal_number) + ")";
      write_error_.reset();
      records_held_ = true;
      return;
    }
    if (!end_status_) {
      bool reader_gone = out_.records_to_standard_output && error->error_number == EPIPE;
      end_status_ = reader_gone ? kExitReaderGone : kExitWriteError;
      end_reason_ = reader_gone ? "reader closed the output" : "write error";
    }
    return;
  }
  // On the disk at least once a second.
  if (clock_.now() - last_sync_ >= std::chrono::seconds(1)) {
    last_sync_ = clock_.now();
    if (std::optional<OsError> error = out_.records->sync()) {
      write_error_ = error;
      if (!end_status_) {
        end_status_ = kExitWriteError;
        end_reason_ = "write error";
      }
    }
  }
}

bool FieldLogger::set_up() {
  std::vector<std::string> commands;
  if (settings_.lock) commands.push_back("LO2");
  for (int c : settings_.channels) {
    if (settings_.mode) commands.push_back(setup_command("MO", c, *settings_.mode));
    if (settings_.range) commands.push_back(setup_command("RA", c, *settings_.range));
    if (settings_.auto_range) commands.push_back(setup_command("RA", c, range_[c]));
    if (settings_.peak) commands.push_back(setup_command("PE", c, 2));
  }
  for (const std::string& command : commands) {
    ExchangeResult r = link_.exchange(command, true, kSetUpAttempts);
    if (command == "LO2" && r.outcome == Outcome::kAnswered) locked_ = true;
    if (r.outcome == Outcome::kLost) {
      end_status_ = kExitNoLink;
      end_reason_ = "device lost";
      return false;
    }
    if (r.outcome != Outcome::kAnswered) {
      end_status_ = kExitNotAnswering;
      end_reason_ = "meter did not accept " + command;
      std::fprintf(out_.messages,
                   "gmlog: %s did not accept %s after %d tries (last reply \"%s\")\n",
                   link_.name().c_str(), command.c_str(), r.attempts, raw_text(r.reply).c_str());
      return false;
    }
  }
  return true;
}

void FieldLogger::print_line(const Record& reading) {
  if (out_.lines == nullptr) return;
  std::string value = reading["value"].is_null() ? "" : reading["value"].dump();
  std::fprintf(out_.lines, "%s  ch%d  %6llu  %-14s %-3s %s\n",
               reading["utc"].get<std::string>().c_str(), reading["channel"].get<int>(),
               static_cast<unsigned long long>(reading["channel_seq"].get<std::uint64_t>()),
               value.c_str(), reading["unit"].get<std::string>().c_str(),
               reading["status"].get<std::string>().c_str());
  std::fflush(out_.lines);
}

void FieldLogger::take_reading(int channel) {
  std::string command = "ME" + std::string(1, static_cast<char>('0' + channel)) + "00000000";
  double t = seconds_since_start();
  std::string utc = utc_now();
  ExchangeResult r = link_.exchange(command, false, kReadingAttempts);
  if (r.outcome == Outcome::kLost) {
    lose_contact("device lost", t, utc);
    return;
  }
  Record reading = Record::object();
  reading["type"] = "reading";
  reading["seq"] = ++seq_;
  reading["channel"] = channel;
  reading["channel_seq"] = ++channel_seq_[channel];
  reading["utc"] = utc;
  reading["t"] = t;
  reading["round_trip"] = whole_microseconds(seconds_of(r.round_trip));
  std::string raw = r.outcome == Outcome::kAnswered ? r.reply.substr(3) : r.reply;
  reading["raw"] = raw_text(raw);
  ReadingValue value = r.outcome == Outcome::kAnswered ? read_value(raw, settings_.unit)
                                                       : ReadingValue{"failed", std::nullopt};
  reading["value"] = value.value ? Record(*value.value) : Record(nullptr);
  reading["unit"] = unit_name(settings_.unit);
  reading["status"] = value.status;
  ++readings_;
  if (!value.value) ++no_value_[channel][value.status];
  if (value.status == "failed") {
    ++failed_;
    if (failures_in_a_row_++ == 0) {
      failing_since_t_ = t;
      failing_since_utc_ = utc;
      overruns_before_failing_ = overruns_;
    }
  } else {
    failures_in_a_row_ = 0;
  }
  if (value.value) stats_[channel].add(*value.value);
  write(reading);
  print_line(reading);
  if (out_.display != nullptr) out_.display->reading(reading, stats_[channel]);
  check_limits(reading);
  if (settings_.auto_range && r.outcome == Outcome::kAnswered)
    adjust_range(channel, raw, reading["channel_seq"].get<std::uint64_t>());
  if (failures_in_a_row_ >= kMaxFailuresInARow && !end_status_) {
    // A run of failures is the meter gone quiet: one gap from the first,
    // and the slots missed since then are the gap's, not overruns.
    failures_in_a_row_ = 0;
    overruns_ = overruns_before_failing_;
    lose_contact("meter not answering", failing_since_t_, failing_since_utc_);
  }
}

void FieldLogger::event(const Record& channel, const std::string& kind, const std::string& detail) {
  Record e = Record::object();
  e["type"] = "event";
  e["channel"] = channel;
  e["utc"] = utc_now();
  e["t"] = seconds_since_start();
  e["kind"] = kind;
  e["detail"] = detail;
  write(e);
  if (out_.lines != nullptr) {
    std::fprintf(out_.lines, "%s  %s  %s\n", e["utc"].get<std::string>().c_str(), kind.c_str(),
                 detail.c_str());
    std::fflush(out_.lines);
  }
}

void FieldLogger::check_limits(const Record& reading) {
  if (!reading["value"].is_number()) return;
  double value = reading["value"].get<double>();
  int channel = reading["channel"].get<int>();
  for (std::size_t i = 0; i < settings_.limits.size() && i < in_alarm_.size(); ++i) {
    const LogSettings::Limit& limit = settings_.limits[i];
    if (limit.channel != channel) continue;
    bool outside = value < limit.low || value > limit.high;
    bool well_inside =
        value >= limit.low + limit.hysteresis && value <= limit.high - limit.hysteresis;
    char band[96];
    std::snprintf(band, sizeof band, "%.10g outside %.10g to %.10g %s", value, limit.low,
                  limit.high, unit_name(settings_.unit));
    if (!in_alarm_[i] && outside) {
      in_alarm_[i] = true;
      event(channel, "alarm_enter", band);
      if (out_.display != nullptr) {
        out_.display->alarm(channel, true);
        out_.display->bell();
      }
      if (settings_.stop_on_alarm && !end_status_) {
        end_status_ = kExitAlarm;
        end_reason_ = "alarm on channel " + std::to_string(channel);
      }
    } else if (in_alarm_[i] && well_inside) {
      in_alarm_[i] = false;
      std::snprintf(band, sizeof band, "%.10g back inside %.10g to %.10g %s", value, limit.low,
                    limit.high, unit_name(settings_.unit));
      event(channel, "alarm_leave", band);
      if (out_.display != nullptr) {
        out_.display->alarm(channel, false);
        out_.display->bell();
      }
    }
  }
}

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
  range_[channel] = wanted;
  event(channel, "range",
        std::to_string(range) + " -> " + std::to_string(wanted) + " after reading " +
            std::to_string(channel_seq) +
            (gauss.status == "overload" ? " (OVERLOAD)" : " (below 9 %)"));
}

void FieldLogger::serve_display(bool force) {
  if (out_.display == nullptr) return;
  for (int key; (key = out_.display->take_key()) != 0;) {
    if (key == 'm') event("all", "mark", std::to_string(++marks_));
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
  out_.display->draw({achieved_rate(), overruns_, failed_, gap_seconds_, marks_}, force);
}

double FieldLogger::achieved_rate() const {
  if (slots_ < 2 || *last_slot_t_ <= *first_slot_t_) return 0.0;
  return static_cast<double>(slots_ - 1) / (*last_slot_t_ - *first_slot_t_);
}

void FieldLogger::wait_for_slot(TimePoint due) {
  if (out_.display == nullptr) {
    link_.wait_until(due);
    return;
  }
  // Keys and the redraw every 100 ms while the slot is not yet due.
  while (clock_.now() < due && !pending_interrupt() && !end_status_ && !link_.lost()) {
    link_.wait_until(std::min(due, clock_.now() + std::chrono::milliseconds(100)));
    serve_display();
  }
}

void FieldLogger::write_gap(double since_t, const std::string& since_utc,
                            const std::string& reason) {
  Record gap = Record::object();
  gap["type"] = "gap";
  gap["channel"] = "all";
  gap["utc"] = since_utc;
  gap["t"] = since_t;
  gap["end_utc"] = utc_now();
  gap["end_t"] = seconds_since_start();
  gap["reason"] = reason;
  gap_seconds_ += gap["end_t"].get<double>() - since_t;
  write(gap);
}

bool FieldLogger::answers_again() {
  if (!link_.reopen()) return false;
  std::string probe =
      "ME" + std::string(1, static_cast<char>('0' + settings_.channels.front())) + "00000000";
  if (link_.exchange(probe, false, 1).outcome != Outcome::kAnswered) return false;
  locked_ = false;
  return set_up();
}

bool FieldLogger::duration_reached() const {
  return settings_.duration && clock_.now() - start_time_ >= *settings_.duration;
}

TimePoint FieldLogger::no_later_than_the_end(TimePoint when) const {
  if (!settings_.duration) return when;
  return std::min(when, start_time_ + *settings_.duration);
}

void FieldLogger::lose_contact(const std::string& reason, double since_t,
                               const std::string& since_utc) {
  using std::chrono::seconds;
  // Tries about a second apart, backing off to ten, and one more at the
  // end of the window: a device back before the window is spent resumes.
  TimePoint give_up = clock_.now() + settings_.reconnect;
  std::chrono::nanoseconds pause = seconds(1);
  bool back = false;
  while (settings_.reconnect.count() > 0 && !pending_interrupt() && !end_status_) {
    TimePoint next_try = std::min(clock_.now() + pause, give_up);
    TimePoint wake = no_later_than_the_end(next_try);
    clock_.sleep_until(wake);
    if (pending_interrupt() || duration_reached()) break;
    if (answers_again()) {
      back = true;
      break;
    }
    // A set-up refused by a meter that answers is no loss of contact.
    if (end_status_) return;
    if (clock_.now() >= give_up) break;
    pause = std::min<std::chrono::nanoseconds>(pause * 2, seconds(10));
  }
  write_gap(since_t, since_utc, reason);
  if (back) {
    Record resume = Record::object();
    resume["type"] = "event";
    resume["channel"] = "all";
    resume["utc"] = utc_now();
    resume["t"] = seconds_since_start();
    resume["kind"] = "resume";
    resume["detail"] = "after " + reason;
    write(resume);
    resumed_ = true;
    return;
  }
  if (pending_interrupt() || end_status_) return;  // should_stop() names it
  bool lost = reason == "device lost";
  end_status_ = lost ? kExitNoLink : kExitNotAnswering;
  if (duration_reached()) {
    // The run's end came while the device was away: the log covers the
    // time asked for, but it ends in a gap (run() says so).
    end_reason_ = "duration reached";
    return;
  }
  end_reason_ = reason;
  std::fprintf(out_.messages, "gmlog: %s %s; check the cable and the meter, then run again\n",
               link_.name().c_str(),
               settings_.reconnect.count() > 0
                   ? (lost ? "did not come back" : "did not answer again")
                   : (lost ? "was lost" : "stopped answering"));
}

MonotonicClock::WallTime FieldLogger::wall_now() const { return clock_.wall_now(); }

void FieldLogger::check_wall_clock() {
  auto offset = std::chrono::duration_cast<std::chrono::nanoseconds>(
      wall_now() -
      (start_utc_ + std::chrono::duration_cast<WallDuration>(clock_.now() - start_time_)));
  if (std::chrono::abs(offset - wall_offset_) < std::chrono::seconds(1)) return;
  char detail[96];
  std::snprintf(detail, sizeof detail, "wall clock stepped by %+.3f s",
                std::chrono::duration<double>(offset - wall_offset_).count());
  wall_offset_ = offset;
  event("all", "clock_step", detail);
}

void FieldLogger::take_slot() {
  check_wall_clock();
  double t = seconds_since_start();
  if (last_slot_t_) {
    double gap = t - *last_slot_t_;
    min_interval_ = slots_ == 1 ? gap : std::min(min_interval_, gap);
    max_interval_ = std::max(max_interval_, gap);
  }
  if (!first_slot_t_) first_slot_t_ = t;
  last_slot_t_ = t;
  ++slots_;
  std::uint64_t readings_before = readings_;
  for (int channel : settings_.channels) {
    if (end_status_) return;
    take_reading(channel);
  }
  // A slot cut short by a lost device is not one of the count: some
  // channel has no reading in it.
  if (readings_ - readings_before == settings_.channels.size()) ++counted_slots_;
  serve_display();
}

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

std::string FieldLogger::without_value_text(int channel) const {
  // The statuses as the meter shows them, and gmlog's own for no answer.
  const struct {
    const char* status;
    const char* shown;
  } kinds[] = {{"overload", "OVERLOAD"}, {"no_probe", "NO PROBE"}, {"failed", "failed"}};
  std::uint64_t total = 0;
  std::string why;
  for (const auto& kind : kinds) {
    auto found = no_value_[channel].find(kind.status);
    if (found == no_value_[channel].end()) continue;
    total += found->second;
    why += (why.empty() ? "" : ", ") + std::to_string(found->second) + " " + kind.shown;
  }
  if (total == 0) return "";
  return std::to_string(total) + (total == 1 ? " reading (" : " readings (") + why + ")";
}

void FieldLogger::print_summary(const Record& stop) {
  std::FILE* f = out_.lines != nullptr ? out_.lines : out_.messages;
  std::fprintf(
      f,
      "gmlog: %s after %llu readings (%llu failed), %llu overruns; %.3f readings/s per channel\n",
      stop["reason"].get<std::string>().c_str(),
      static_cast<unsigned long long>(stop["readings"].get<std::uint64_t>()),
      static_cast<unsigned long long>(stop["failed"].get<std::uint64_t>()),
      static_cast<unsigned long long>(stop["overruns"].get<std::uint64_t>()),
      stop["achieved_rate"].get<double>());
  for (const Record& s : stop["statistics"]) {
    int channel = s["channel"].get<int>();
    std::string without = without_value_text(channel);
    if (s["count"].get<std::uint64_t>() == 0) {
      std::fprintf(f, "  ch%d  %s\n", channel,
                   without.empty() ? "no readings" : ("no value in " + without).c_str());
      continue;
    }
    std::fprintf(f, "  ch%d  n=%llu  min=%.10g  max=%.10g  mean=%.10g  sd=%.6g  p-p=%.10g %s%s\n",
                 channel, static_cast<unsigned long long>(s["count"].get<std::uint64_t>()),
                 s["min"].get<double>(), s["max"].get<double>(), s["mean"].get<double>(),
                 s["stddev"].get<double>(), s["peak_to_peak"].get<double>(),
                 unit_name(settings_.unit),
                 without.empty() ? "" : ("; no value in " + without).c_str());
  }
  std::fflush(f);
}

void FieldLogger::finish(int status, const std::string& reason) {
  if (locked_) {
    // The panel goes back to the person however the run ended.
    ExchangeResult r = link_.exchange("LO1", true, kSetUpAttempts);
    if (r.outcome != Outcome::kAnswered) {
      std::fprintf(out_.messages,
                   "gmlog: %s did not unlock its front panel (LO1); unlock it by hand\n",
                   link_.name().c_str());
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
  stop["readings"] = readings_;
  stop["failed"] = failed_;
  stop["overruns"] = overruns_;
  stop["gap_seconds"] = whole_microseconds(gap_seconds_);
  stop["achieved_rate"] = std::round(achieved_rate() * 1e6) / 1e6;
  stop["min_interval"] = whole_microseconds(min_interval_);
  stop["max_interval"] = whole_microseconds(max_interval_);
  Record statistics = Record::array();
  for (int c : settings_.channels) statistics.push_back(stats_[c].to_record(c));
  stop["statistics"] = statistics;
  write(stop);
  serve_display(true);
  print_summary(stop);
}

int FieldLogger::run() {
  start_time_ = clock_.now();
  start_utc_ = wall_now();
  last_sync_ = start_time_;
  if (out_.appended_start.is_null()) {
    start_ = start_record(settings_, utc_text(start_utc_));
    write(start_);
  } else {
    start_ = out_.appended_start;
    seq_ = out_.last_seq;
    channel_seq_ = out_.last_channel_seq;
    Record resume = Record::object();
    resume["type"] = "event";
    resume["channel"] = "all";
    resume["utc"] = utc_now();
    resume["t"] = 0.0;
    resume["kind"] = "resume";
    resume["detail"] = "appended by " + settings_.command_line;
    write(resume);
  }
  if (!end_status_ && set_up()) {
    std::uint64_t slot = 0;
    while (!should_stop()) {
      take_slot();
      if (should_stop()) break;
      if (settings_.fast) continue;
      ++slot;
      TimePoint due = start_time_ + slot * settings_.interval;
      if (resumed_) {
        // The slots of a gap are in the gap, not overruns: start again now.
        resumed_ = false;
        slot = static_cast<std::uint64_t>((clock_.now() - start_time_) / settings_.interval) + 1;
        due = start_time_ + slot * settings_.interval;
      } else if (clock_.now() > due) {
        // Slots whose time has passed are counted, not shifted.
        auto late = clock_.now() - due;
        std::uint64_t missed = static_cast<std::uint64_t>(late / settings_.interval) + 1;
        overruns_ += missed;
        slot += missed;
        due = start_time_ + slot * settings_.interval;
      }
      wait_for_slot(no_later_than_the_end(due));
    }
  }
  int status = end_status_.value_or(0);
  bool asked_end = end_reason_ == "count reached" || end_reason_ == "duration reached";
  // Not one reading answered: the end asked for came, but nothing of the
  // field was logged.
  bool never_answered = asked_end && readings_ == failed_;
  if (never_answered) status = kExitNotAnswering;
  finish(status, end_reason_.empty() ? "ended" : end_reason_);
  // After the summary (and the display's last frame), where it stays in sight.
  if (never_answered) {
    std::fprintf(out_.messages,
                 "gmlog: no answer from %s in %llu reading%s; check the cable and the meter, "
                 "then run again\n",
                 link_.name().c_str(), static_cast<unsigned long long>(readings_),
                 readings_ == 1 ? "" : "s");
  } else if (asked_end && status != 0) {
    std::fprintf(
        out_.messages, "gmlog: %s %s before the end of the run; check the cable and the meter\n",
        link_.name().c_str(), status == kExitNoLink ? "did not come back" : "did not answer again");
  }
  if (write_error_ && status != kExitReaderGone) {
    std::fprintf(out_.messages, "gmlog: %s; the log is whole up to its last record\n",
                 describe(*write_error_).c_str());
  }
  return status;
}

}  // namespace gm::gmlog
