// One command to the meter and its checked reply, over a serial line:
// ESC, the text, CR out; one line ended by CR back, as long as the
// command. A set-up command must come back whole; a MEASURE reply must
// begin with the command's first three characters ("ME1").
//
// Because a channel's MEASURE replies look alike, a reply that came after
// its time-out would pass the check as the next command's answer. So:
//   - Before every attempt the line is drained, so bytes of an earlier
//     reply are never read as this one's.
//   - Settle: after an attempt that went without its answer (no reply, a
//     reply that does not check, or a late one), that answer may still
//     come. Nothing is asked or taken until the meter has been quiet for
//     the reply time-out and twice the time-out has passed since the
//     command; what comes meanwhile is dropped (on the bus: the device is
//     cleared first, and again after each reply that comes), and each
//     arrival starts the quiet over. A meter still talking after three
//     such waits has not gone quiet: the exchange ends failed, and the
//     next one settles before it asks.
//   - A reply later still (beyond twice the time-out) is caught where it
//     shows: after an attempt without its reply, a reply followed at once
//     (within a character's time) by more bytes was not the answer to
//     this command (kNotTheAnswer); it is settled and asked again.
// So the reading is marked failed rather than guessed. Every wait is
// bounded; an interrupt does not cut an exchange short, so one in
// progress is finished.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/cli/exchange_trace.h"
#include "platform/line_format.h"
#include "platform/monotonic_clock.h"
#include "platform/serial_line.h"

namespace gm::gmlog {

enum class Outcome {
  kAnswered,      // a reply that checks
  kNoReply,       // nothing, or no CR, within the time-out
  kWrongReply,    // a reply that does not check (length, echo, a line error)
  kNotTheAnswer,  // a checked reply followed at once by more: a late one
  kLost,          // the device is gone
};

struct ExchangeResult {
  Outcome outcome = Outcome::kNoReply;
  std::string reply;                       // the bytes before the CR of the last attempt
  std::chrono::nanoseconds round_trip{0};  // from the command's first byte to the CR
  int attempts = 0;
};

// What the logger needs of the way to the meter, over a serial line or
// the bus.
class MeterLink {
 public:
  // The link reads the time and waits on `clock`, which must outlive it.
  explicit MeterLink(MonotonicClock& clock) : clock_(clock) {}
  virtual ~MeterLink() = default;
  // Up to `attempts` exchanges of `command` until one answers or the
  // device is lost, the meter settled after each that failed. The result
  // is that of the last attempt; attempts == 0 and kNoReply when a meter
  // that had not gone quiet still has not, and nothing was asked.
  ExchangeResult exchange(std::string_view command, bool whole_echo, int attempts);
  // Sleeps in the kernel until `when`, an interrupt or the loss of the
  // device; bytes that come unasked meanwhile are dropped.
  virtual void wait_until(MonotonicClock::TimePoint when) = 0;
  // Set once the device has gone, with what the OS said.
  virtual std::optional<OsError> lost() const = 0;
  // Closes the device and opens it again: true once it is open (not yet
  // that the meter answers).
  virtual bool reopen() = 0;
  // Gives the meter back at the end of the run (on the bus: go to local).
  virtual void release() {}
  // The device in messages: "/dev/ttyUSB0", "sim", "prologix:tcp:...".
  virtual std::string name() const = 0;

 protected:
  MonotonicClock& clock_;

  // One exchange of `command`, its reply checked (the whole echo when
  // `whole_echo`, else the first three characters and the length).
  virtual ExchangeResult attempt(std::string_view command, bool whole_echo) = 0;
  // Drops what has come from the meter and, where the meter holds its
  // replies until they are read (the bus), what it holds.
  virtual void drop_stale() = 0;
  // Waits until `until` or until the meter sends something, which is
  // dropped: true when something came. False at once on a lost device.
  virtual bool heard_until(MonotonicClock::TimePoint until) = 0;
  // How long a reply is waited for.
  virtual std::chrono::nanoseconds reply_timeout() const = 0;

 private:
  // The settle of the header, after a command sent at `asked`: true once
  // the meter has been quiet long enough (or the device is lost).
  bool settle(MonotonicClock::TimePoint asked);

  bool unsettled_ = false;  // the last settle gave up: the meter was still talking
};

// Opens the line again after a loss (hosts/ wiring, from main); null
// while it cannot be opened.
using LineOpener = std::function<std::unique_ptr<SerialLine>()>;

class SerialMeterLink : public MeterLink {
 public:
  // `reply_timeout` bounds the wait for a reply; `character_time` is one
  // character on the line (the guard after a reply). `opener` (may be
  // empty: never again) opens the line anew for reopen().
  SerialMeterLink(std::unique_ptr<SerialLine> line, const LineFormat& format,
                  std::chrono::nanoseconds reply_timeout, std::chrono::nanoseconds character_time,
                  ExchangeTrace& trace, MonotonicClock& clock, LineOpener opener = {});

  void wait_until(MonotonicClock::TimePoint when) override;
  std::optional<OsError> lost() const override;
  bool reopen() override;
  std::string name() const override;

 private:
  ExchangeResult attempt(std::string_view command, bool whole_echo) override;
  void drop_stale() override { drain(); }
  bool heard_until(MonotonicClock::TimePoint until) override;
  std::chrono::nanoseconds reply_timeout() const override { return reply_timeout_; }
  void drain();
  bool wait_for_byte(MonotonicClock::TimePoint deadline);
  // Waits on the clock until `deadline` or a byte on the line.
  void wait_for_input_until(MonotonicClock::TimePoint deadline);

  std::unique_ptr<SerialLine> line_;
  LineFormat format_;
  std::string name_;
  std::chrono::nanoseconds reply_timeout_;
  std::chrono::nanoseconds character_time_;
  ExchangeTrace& trace_;
  LineOpener opener_;
  bool reply_outstanding_ = false;  // an attempt ended without its reply
};

}  // namespace gm::gmlog
