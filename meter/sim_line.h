// The simulated meter behind a COM port, in-process: a SerialLine whose
// far end is a Gaussmeter (GM_COMn=sim or sim:FILE, opened by
// hosts/simulated_meter.h).
//
// Replies are there at once unless pacing or a slow-reply fault is asked
// for, so a whole unload takes milliseconds. Without pacing or a crossing,
// send_later() holds the bytes of a command and flush() hands them to the
// meter together, and the clock is read once per burst rather than once a
// byte. With pacing, every character
// takes its real time on the line at the format the PC set (10 bits at
// 9600 baud: about 1 ms), both ways; transmitter_empty() is false while a
// character the PC sent is still going out. When the instrument has its
// own line format and the PC sets another, characters cross the line as a
// UART would read them (wire_format.h); the meter drops characters it
// receives with a parity or framing error. Line-error faults arrive as
// ReceivedChar.errors.
//
// Terms of this line, used in sim_line.cc and by the fronts built on it:
//   crossing  the PC's line format differs from the instrument's, so each
//             character crosses the wire as the receiving UART decodes it
//             (to_meter_, to_pc_: wire_format.h's decoders), errors and all.
//   held      the bytes send_later() keeps back (held_) until flush() hands
//             them to the meter as one burst; only without pacing or a
//             crossing, where no byte needs its own time.
//   catch up  bring the line up to date before the PC looks at it: hand
//             over what is held, let the meter finish a character a
//             crossing left half read once the PC stops sending, and queue
//             the meter's replies as arrivals (catch_up()).
//   take      as in gaussmeter.h: remove what has arrived from where it
//             waits (take_arrived()).
//
// The line reads the time and waits (wait_for_input) through the clock it
// is handed, so it calls no host backend; the clock must outlive the line.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meter/gaussmeter.h"
#include "meter/wire_format.h"
#include "platform/monotonic_clock.h"
#include "platform/serial_line.h"

namespace gm::meter {

class SimLine : public SerialLine {
 public:
  SimLine(Gaussmeter meter, std::string name, MonotonicClock& clock);

  void set_format(const LineFormat& format) override;
  std::optional<ReceivedChar> receive() override;
  std::optional<ReceivedChar> receive_buffered() override;
  void wait_for_input(std::chrono::nanoseconds timeout) override;
  bool transmitter_empty() override;
  void send(std::uint8_t value) override;
  void send_later(std::uint8_t value) override;
  void flush() override;
  std::optional<OsError> lost() const override { return std::nullopt; }
  std::string name() const override { return name_; }

  Gaussmeter& meter() { return meter_; }
  // The far end hung up: drops the meter's half-received frame and every
  // reply character not yet taken.
  void hang_up();
  // When the next reply character will have arrived, if one is on its way.
  std::optional<TimePoint> next_arrival();

 private:
  struct Arrival {
    ReceivedChar c;
    TimePoint at;
  };
  void catch_up();
  void pump();
  void feed_meter(std::uint8_t value, TimePoint at);
  std::chrono::nanoseconds character_time() const;
  // Sends may wait in held_: neither pacing nor a crossing needs each
  // byte's own time.
  bool holds_sends() const { return !pace_ && !to_meter_; }
  // The next arrival if it is due by now; reads the clock only when the
  // last reading is too early to tell.
  std::optional<ReceivedChar> take_arrived();
  TimePoint now();

  Gaussmeter meter_;
  std::string name_;
  LineFormat pc_format_;
  bool pace_;
  TimePoint tx_free_{};
  TimePoint rx_free_{};
  std::deque<Arrival> arrivals_;
  std::vector<std::uint8_t> held_;
  std::vector<SentByte> reply_scratch_;
  std::vector<ReceivedChar> chars_scratch_;
  TimePoint last_now_{};  // the last clock reading
  std::optional<WireDecoder> to_meter_;
  std::optional<WireDecoder> to_pc_;
  bool to_meter_busy_ = false;
  MonotonicClock& clock_;
};

// A line with the meter for `instrument` behind it, named `name`, that
// reads the time and waits through `clock`.
std::unique_ptr<SimLine> make_sim_line(MonotonicClock& clock, Instrument instrument,
                                       FaultPlan faults = {}, std::uint64_t seed = 1,
                                       std::string name = "sim");

}  // namespace gm::meter
