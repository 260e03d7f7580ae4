#include "gmlog/meter_link.h"

#include <algorithm>

#include "common/gm_commands.h"
#include "platform/interrupts.h"
#include "platform/line_input.h"

namespace gm::gmlog {
namespace {

using TimePoint = MonotonicClock::TimePoint;

// Over the reply time-out, for a wait that wakes a little late on a busy
// machine, or a reply timed from a moment just after the command.
constexpr std::chrono::milliseconds kQuietMargin{10};
// A settle lasts at most this many quiet waits: a meter that has not
// been quiet for a whole one by then is still talking.
constexpr int kQuietWaits = 3;

}  // namespace

ExchangeResult MeterLink::exchange(std::string_view command, bool whole_echo, int attempts) {
  ExchangeResult result;
  if (lost()) {
    result.outcome = Outcome::kLost;
    return result;
  }
  // A meter that had not gone quiet by the end of the last exchange: no
  // command it owes an answer to is known any more, only the quiet counts.
  if (unsettled_ && !settle(TimePoint{})) return result;
  for (int n = 1; n <= attempts; ++n) {
    TimePoint asked = clock_.now();
    result = attempt(command, whole_echo);
    result.attempts = n;
    if (result.outcome == Outcome::kAnswered || result.outcome == Outcome::kLost) break;
    // This command's answer is missing and may still come, to be taken
    // for the next one's: wait it out before asking again, and after the
    // last attempt too, before whatever is asked next.
    if (!settle(asked)) break;
  }
  return result;
}

bool MeterLink::settle(TimePoint asked) {
  const std::chrono::nanoseconds timeout = reply_timeout();
  const std::chrono::nanoseconds quiet = timeout + kQuietMargin;
  drop_stale();
  TimePoint until = std::max(clock_.now() + quiet, asked + 2 * timeout + kQuietMargin);
  const TimePoint give_up = until + (kQuietWaits - 1) * quiet;
  while (clock_.now() < until) {
    if (lost()) break;  // the next exchange finds it lost
    if (!heard_until(until)) continue;
    // Something came (one character of a reply, or more): the quiet starts
    // over from here.
    drop_stale();
    until = clock_.now() + quiet;
    if (until > give_up) {
      unsettled_ = true;
      return false;
    }
  }
  unsettled_ = false;
  return true;
}

SerialMeterLink::SerialMeterLink(std::unique_ptr<SerialLine> line, const LineFormat& format,
                                 std::chrono::nanoseconds reply_timeout,
                                 std::chrono::nanoseconds character_time, ExchangeTrace& trace,
                                 MonotonicClock& clock, LineOpener opener)
    : MeterLink(clock),
      line_(std::move(line)),
      format_(format),
      name_(line_->name()),
      reply_timeout_(reply_timeout),
      character_time_(character_time),
      trace_(trace),
      opener_(std::move(opener)) {
  line_->set_format(format_);
}

std::optional<OsError> SerialMeterLink::lost() const {
  if (!line_) return OsError{"open " + name_, 0, "not open"};
  return line_->lost();
}

std::string SerialMeterLink::name() const { return name_; }

bool SerialMeterLink::reopen() {
  if (!opener_) return false;
  line_.reset();  // closed first: a device is opened for exclusive use
  line_ = opener_();
  if (!line_) return false;
  line_->set_format(format_);
  return true;
}

void SerialMeterLink::wait_until(TimePoint when) {
  // The line's wait sleeps in the kernel and wakes at once for an
  // interrupt; bytes that come unasked are dropped here.
  while (!pending_interrupt() && !lost()) {
    TimePoint now = clock_.now();
    if (now >= when) return;
    wait_for_input_until(when);
    while (line_->receive()) {
    }
  }
}

bool SerialMeterLink::wait_for_byte(TimePoint deadline) {
  // One wait: it ends early for a byte or for an interrupt, which does not
  // end the exchange, as the caller looks for the byte and waits again
  // until the deadline.
  if (line_->lost()) return false;
  if (clock_.now() >= deadline) return false;
  wait_for_input_until(deadline);
  return true;
}

void SerialMeterLink::wait_for_input_until(TimePoint deadline) {
  LineInput input(*line_);
  clock_.wait_until(deadline, input);
}

void SerialMeterLink::drain() {
  while (line_->receive()) {
  }
}

bool SerialMeterLink::heard_until(TimePoint until) {
  for (;;) {
    if (line_->receive()) {
      drain();
      return true;
    }
    TimePoint now = clock_.now();
    if (now >= until || line_->lost()) return false;
    wait_for_input_until(until);
  }
}

ExchangeResult SerialMeterLink::attempt(std::string_view command, bool whole_echo) {
  ExchangeResult result;
  drain();
  TimePoint sent = clock_.now();
  // The framed command is handed to the device whole: one write, not one
  // system call a character.
  for (char c : frame(command)) line_->send_later(static_cast<std::uint8_t>(c));
  line_->flush();

  std::string reply;
  bool line_error = false, ended = false;
  TimePoint deadline = sent + reply_timeout_;
  while (!ended) {
    // What the last wait brought in; the wait itself asks the device, so
    // no read goes to a device that has nothing yet.
    std::optional<ReceivedChar> c = line_->receive_buffered();
    if (!c) {
      if (!wait_for_byte(deadline)) break;
      continue;
    }
    if (c->errors != 0) line_error = true;
    if (c->value == kCr) {
      ended = true;
    } else {
      reply += static_cast<char>(c->value);
      if (reply.size() > 80) break;  // no line of the meter is this long
    }
  }
  result.round_trip = clock_.now() - sent;
  result.reply = reply;
  if (line_->lost()) {
    result.outcome = Outcome::kLost;
  } else if (!ended) {
    result.outcome = Outcome::kNoReply;
  } else {
    bool checks = !line_error && reply_echoes(command, reply, whole_echo);
    result.outcome = checks ? Outcome::kAnswered : Outcome::kWrongReply;
    if (checks && reply_outstanding_) {
      // After a time-out a late reply may still come: a byte hard on the
      // heels of the CR says this reply was that one, the answer behind it.
      // The line is looked at once at least: a process that ran late
      // past the guard still finds the byte that came behind the CR.
      TimePoint guard = clock_.now() + character_time_ + std::chrono::microseconds(200);
      for (;;) {
        if (line_->receive()) {
          result.outcome = Outcome::kNotTheAnswer;
          break;
        }
        TimePoint now = clock_.now();
        if (now >= guard || line_->lost()) break;
        wait_for_input_until(guard);
      }
    }
  }
  // A reply that did not come in time may yet come; once an answer came
  // clean and nothing followed it, none is on its way.
  if (result.outcome == Outcome::kNoReply || result.outcome == Outcome::kWrongReply) {
    reply_outstanding_ = true;
  } else if (result.outcome == Outcome::kAnswered) {
    reply_outstanding_ = false;
  }
  trace_.record({name_, command, reply + (ended ? "\r" : ""),
                 static_cast<unsigned>(reply.size() + (ended ? 2 : 0)),
                 static_cast<unsigned>(command.size() + 2), line_error ? 1u : 0u,
                 result.outcome == Outcome::kAnswered});
  return result;
}

}  // namespace gm::gmlog
