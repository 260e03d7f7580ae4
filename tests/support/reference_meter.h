// A meter of the tests' own, for tests of what a link takes as an answer,
// in real time, behind a serial line or a GPIB controller. It shares no
// code with the simulated meter, so a fault there cannot hide one in a
// link.
//
//   ReferenceMeter meter;
//   meter.plan(1, {.delay = milliseconds(150)});  // command 1 answered late
//   ReferenceMeterLine line(meter);               // or ReferenceMeterBus bus(meter, ...)
//   ... exchanges over the line ...
//   EXPECT_EQ(reply, meter.answer(meter.commands().size()));
//
// Answers are unique and rising, so a stale one is seen: a command whose
// text starts with "ME" is answered by its first three characters and the
// command's number (from 1), in as many digits as the rest of the command
// ("ME100000000" -> "ME100000007" for command 7); every other command by
// its own text. Each reply ends with CR.
//
// Timing, as on one wire: a command is taken at the CR of its frame (ESC,
// text, CR). Its reply, after the stray line its plan may put first, starts
// `delay` after that, but never before the characters queued ahead of it
// have gone: replies come in the order of their commands, one character
// every `gap`.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gpib_controller.h"
#include "platform/serial_line.h"

namespace gm {

struct ReplyPlan {
  std::chrono::milliseconds delay{0};  // from the command's CR to the reply's first character
  std::string stray;                   // a line (CR included) sent at once, ahead of the reply
  bool dropped = false;                // no reply
};

class ReferenceMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // `gap`: one character's time on the line (1.042 ms at 9600 baud).
  explicit ReferenceMeter(std::chrono::nanoseconds gap = std::chrono::microseconds(1042))
      : gap_(gap) {}

  // How command `number` (from 1) is answered; unplanned ones at once.
  void plan(std::uint64_t number, ReplyPlan plan) { plans_[number] = std::move(plan); }

  // Takes one byte from the PC at `now`.
  void receive(std::uint8_t byte, Clock::time_point now);

  // The next character if it has arrived by `now`, taken.
  std::optional<std::uint8_t> take(Clock::time_point now);
  // When the next character arrives, if one is on its way.
  std::optional<Clock::time_point> next_arrival() const;
  // Drops what has arrived by `now` (`all`: what is on its way too).
  void drop(Clock::time_point now, bool all);

  // Every command taken, in order, without framing.
  const std::vector<std::string>& commands() const { return commands_; }
  // The reply to command `number` (from 1), CR left off.
  std::string answer(std::uint64_t number) const;

 private:
  struct Arrival {
    std::uint8_t value;
    Clock::time_point at;
  };
  void queue(const std::string& text, Clock::time_point start);

  std::chrono::nanoseconds gap_;
  std::map<std::uint64_t, ReplyPlan> plans_;
  std::vector<std::string> commands_;
  std::optional<std::string> frame_;
  std::deque<Arrival> arrivals_;
};

// The meter behind a serial line: what it sends arrives a character at a
// time, each when it is due. Never lost. `meter` must outlive the line.
class ReferenceMeterLine : public SerialLine {
 public:
  explicit ReferenceMeterLine(ReferenceMeter& meter) : meter_(meter) {}

  void set_format(const LineFormat&) override {}
  std::optional<ReceivedChar> receive() override;
  void wait_for_input(std::chrono::nanoseconds timeout) override;
  bool transmitter_empty() override { return true; }
  void send(std::uint8_t value) override;
  std::optional<OsError> lost() const override { return std::nullopt; }
  std::string name() const override { return "reference"; }

 private:
  ReferenceMeter& meter_;
};

// How a device clear treats a reply the meter has not finished.
enum class ClearTakes {
  kEverything,   // the buffer and the replies still on their way
  kWhatArrived,  // the buffer only: a reply still being made comes after
};

// The meter on the bus at address 15: its status is 64 while a reply
// character waits in its buffer, an ENTER reads to the CR (waiting for
// the rest of a reply it has begun), a clear empties the buffer as
// `clear` says. Every bus operation is kept in log(): "clear", "output
// TEXT", "enter TEXT". `meter` must outlive the bus.
class ReferenceMeterBus : public GpibController {
 public:
  ReferenceMeterBus(ReferenceMeter& meter, ClearTakes clear) : meter_(meter), clear_(clear) {}

  std::uint16_t system_controller(int) override;
  std::uint16_t clear(int address) override;
  std::uint16_t remote(int address) override;
  std::uint16_t local(int address) override;
  std::uint16_t serial_poll(int address, std::uint8_t& status) override;
  std::uint16_t trigger(int address) override;
  std::uint16_t output(int address, std::span<const std::uint8_t> data) override;
  std::uint16_t enter(int address, std::span<std::uint8_t> buffer, std::size_t& received) override;
  std::string name() const override { return "reference-bus"; }

  const std::vector<std::string>& log() const { return log_; }

 private:
  ReferenceMeter& meter_;
  ClearTakes clear_;
  std::vector<std::string> log_;
};

}  // namespace gm
