/*
 * Carries characters between the PC side and a Gaussmeter in the same process. Bytes sent go into
 * the meter at their arrival time, its replies are queued with a time each, and the receive calls
 * hand out a queued character once its time has come. The line format decides whether characters
 * are decoded as on a wire or only masked to the data bits. When pacing, tx_free_ and rx_free_
 * hold the time at which each direction is next free.
 */
#include "meter/sim_line.h"

#include <algorithm>

#include "platform/interrupts.h"

namespace gm::meter {
namespace {

// Seven data bits give (1 << 7) - 1 = 0x7F, so 0xC1 becomes 0x41. The clamp to 5 to 8 keeps the
// mask within one byte.
std::uint8_t data_mask(const LineFormat& format) {
  return static_cast<std::uint8_t>((1u << std::clamp(format.data_bits, 5, 8)) - 1u);
}

}  // namespace

SimLine::SimLine(Gaussmeter meter, std::string name, MonotonicClock& clock)
    : meter_(std::move(meter)),
      name_(std::move(name)),
      pace_(meter_.instrument().pace),
      clock_(clock) {
  set_format(pc_format_);
}

void SimLine::set_format(const LineFormat& format) {
  pc_format_ = format;
  const auto& own = meter_.instrument().line_format;
  // Each decoder takes the sending side's format first and the receiving side's second, so the two
  // directions swap the arguments. Building them anew drops any character half read.
  if (own && !(*own == format)) {
    to_meter_.emplace(format, *own);
    to_pc_.emplace(*own, format);
  } else {
    to_meter_.reset();
    to_pc_.reset();
  }
  to_meter_busy_ = false;
}

std::chrono::nanoseconds SimLine::character_time() const {
  return std::chrono::nanoseconds(character_time_ns(pc_format_));
}

void SimLine::feed_meter(std::uint8_t value, TimePoint at) {
  if (!to_meter_) {
    meter_.receive(static_cast<std::uint8_t>(value & data_mask(pc_format_)), at);
    return;
  }
  // One byte sent need not give exactly one character, so whatever the decoder has finished is
  // taken. The busy flag tells catch_up() that a character may still be half read.
  to_meter_->send(value);
  to_meter_busy_ = true;
  for (const WireChar& c : to_meter_->take()) {
    // The meter's UART driver throws away characters that came in damaged.
    if (c.errors == 0) meter_.receive(c.value, at);
  }
}

TimePoint SimLine::now() {
  last_now_ = clock_.now();
  return last_now_;
}

void SimLine::send(std::uint8_t value) {
  flush();  // what was held goes first
  TimePoint arrives = now();
  if (pace_) {
    // At 1 ms a character, three bytes sent together at time 0 arrive at 1, 2 and 3 ms. After a
    // pause the present time is the later one, and the count starts from there.
    arrives = std::max(arrives, tx_free_) + character_time();
    tx_free_ = arrives;
  }
  feed_meter(value, arrives);
  pump();
}

void SimLine::send_later(std::uint8_t value) {
  if (!holds_sends()) return send(value);
  held_.push_back(value);
}

void SimLine::flush() {
  if (held_.empty()) return;
  // Unpaced, a burst arrives all at once: one time serves every byte.
  const TimePoint arrives = now();
  for (std::uint8_t value : held_) feed_meter(value, arrives);
  held_.clear();
  pump();
}

bool SimLine::transmitter_empty() { return !pace_ || now() >= tx_free_; }

void SimLine::catch_up() {
  flush();
  if (to_meter_ && to_meter_busy_) {
    // The PC has stopped sending for now: the line goes idle, and the meter
    // finishes the character it was reading.
    to_meter_->idle();
    // Cleared so that the decoder is told of the idle line once per pause, not at every look.
    to_meter_busy_ = false;
    for (const WireChar& c : to_meter_->take()) {
      if (c.errors == 0) meter_.receive(c.value, std::max(now(), tx_free_));
    }
  }
  pump();
}

void SimLine::pump() {
  // The scratch vectors keep their room from reply to reply.
  std::vector<SentByte>& reply = reply_scratch_;
  std::vector<ReceivedChar>& chars = chars_scratch_;
  while (meter_.has_output()) {
    reply.clear();
    chars.clear();
    // Collects one reply, up to the byte marked as its end. The due time of its first byte then
    // serves for the whole reply.
    do {
      reply.push_back(meter_.take_output());
    } while (!reply.back().end && meter_.has_output());
    TimePoint due = reply.front().due;
    if (to_pc_) {
      for (const SentByte& b : reply) to_pc_->send(b.value);
      // The idle line after the last byte lets the decoder finish that character; otherwise it
      // could stay half read until the next reply.
      to_pc_->idle();
      for (const WireChar& c : to_pc_->take()) chars.push_back({c.value, c.errors});
    } else {
      for (const SentByte& b : reply) {
        chars.push_back(
            {static_cast<std::uint8_t>(b.value & data_mask(pc_format_)), b.line_errors});
      }
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
      // The decoder may give more or fewer characters than were sent, so line errors are matched
      // by position as far as the reply goes. With 5 bytes in and 6 characters out, the sixth has
      // only the decoder's own errors.
      if (to_pc_ && i < reply.size()) chars[i].errors |= reply[i].line_errors;
      TimePoint at = due;
      if (pace_) {
        at = std::max(due, rx_free_) + character_time();
        rx_free_ = at;
      }
      arrivals_.push_back({chars[i], at});
    }
  }
}

void SimLine::hang_up() {
  meter_.reset_line();
  arrivals_.clear();
  held_.clear();
  set_format(pc_format_);  // a fresh crossing, with nothing half read
}

std::optional<TimePoint> SimLine::next_arrival() {
  catch_up();
  if (arrivals_.empty()) return std::nullopt;
  return arrivals_.front().at;
}

std::optional<ReceivedChar> SimLine::take_arrived() {
  if (arrivals_.empty()) return std::nullopt;
  const TimePoint at = arrivals_.front().at;
  // Time only moves forward, so an arrival no later than the last reading is due without asking
  // the clock. With a last reading of 10 ms, an arrival at 9 ms is taken at once, while one at 12
  // ms needs a new reading.
  if (at > last_now_ && at > now()) return std::nullopt;
  ReceivedChar c = arrivals_.front().c;
  arrivals_.pop_front();
  return c;
}

std::optional<ReceivedChar> SimLine::receive() {
  catch_up();
  return take_arrived();
}

std::optional<ReceivedChar> SimLine::receive_buffered() {
  // A crossing line catches up at every look, as before each byte it reads.
  if (!holds_sends()) return receive();
  // Leaves out catch_up(), so bytes in held_ stay there and only replies already queued can be
  // returned.
  return take_arrived();
}

void SimLine::wait_for_input(std::chrono::nanoseconds timeout) {
  catch_up();
  const TimePoint start = now();
  TimePoint deadline = start + timeout;
  // Wakes for the first queued arrival if that comes before the timeout. If it is already due, the
  // next line returns without sleeping.
  if (!arrivals_.empty()) deadline = std::min(deadline, arrivals_.front().at);
  if (deadline <= start || pending_interrupt() != 0) return;
  // A sleep that an interrupt ends at once.
  clock_.sleep_until(deadline);
}

std::unique_ptr<SimLine> make_sim_line(MonotonicClock& clock, Instrument instrument,
                                       FaultPlan faults, std::uint64_t seed, std::string name) {
  return std::make_unique<SimLine>(Gaussmeter(std::move(instrument), std::move(faults), seed),
                                   std::move(name), clock);
}

}  // namespace gm::meter
