// The simulated gaussmeter: bytes in, bytes out, with an end flag for the
// bus. No transport lives here: the in-process serial line (sim_line.h),
// the gmsim server (gmsim/) and the simulated GPIB bus are thin fronts
// that feed it the bytes they carry and take its replies.
//
// Take: a receiver takes what waits for it when it removes it. The meter
// takes a command once its frame is complete (take_command();
// commands_taken() counts them, answered or not); a front takes the
// reply bytes (take_output()), oldest first. A byte not yet taken is
// still the meter's: reset_line() drops it. The word means the same in
// the fronts and the wire decoders (wire_format.h).
//
// Framing: a command is ESC, its text, CR. Bytes outside a frame are
// discarded; an ESC inside a frame starts it again; a frame longer than
// kMaxCommandLength is thrown away up to the next ESC. Every complete
// frame is carried out at once and its reply queued: one line of text
// ended by CR, as long as the command.
//
// Replies (channel digit c: 1 to 3 on a SERIES-7400, 1 on a MODEL-7100):
//   TEST / TESX        echoed; enter / leave test mode
//   LO1 / LO2          echoed; front panel unlocked / locked
//   MOcm RAcr PEcp DIcxyz  echoed when c is a fitted channel and the values are valid:
//                      mode m 1-4 (2 GAUSS-DC), range r 1-7 (3G .. 3MG), peak p 1 off 2 on,
//                      display x y z (digits, bargraph, backlight) 1 off 2 on
//   $*STcx             "$*STc" and the flags character '0' + flags: 4 channel fitted,
//                      2 probe connected ('6', '4' or '0'); a channel the model lacks reads '0'
//   $*ERceaaaxxx       positions 0-8 echoed, then the byte at address aaa of the meter (e=1)
//                      or probe (e=0) EEPROM as three digits; "ERR" (an 'E' at 9) when refused:
//                      outside test mode, absent channel or probe, address beyond the EEPROM,
//                      or an address the fault plan refuses
//   MEcxxxxxxxx        "MEc" and an 8-character reading in gauss, "%+8.*f" with the decimals
//                      of the selected range, "OVERLOAD" above 110 % of it, "NO PROBE"
//                      without a probe; readings drift and carry noise from the seed, or
//                      follow the channel's field scenario, whose clock starts at the
//                      first command the meter takes
//   anything else      "?" (unknown command, a set-up value out of range, an absent channel)
// An empty frame (ESC CR) is ignored.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meter/fault_plan.h"
#include "meter/instrument.h"
#include "meter/sample_instrument.h"  // builtin_sample_instrument()
#include "platform/monotonic_clock.h"

namespace gm::meter {

using TimePoint = MonotonicClock::TimePoint;

inline constexpr std::size_t kMaxCommandLength = 32;
// Replies not taken beyond this many bytes are dropped, as by a meter
// whose output buffer is full.
inline constexpr std::size_t kOutputLimit = 4096;
// history() keeps the most recent exchanges up to this many.
inline constexpr std::size_t kHistoryLimit = 100000;

struct SentByte {
  std::uint8_t value = 0;
  std::uint8_t line_errors = 0;  // LSR error bits to show with it (in-process lines only)
  TimePoint due;                 // earliest time it may go out; a slow reply's delay is in it
  bool end = false;              // the reply's last byte (EOI on the bus)
};

struct Exchange {
  std::uint64_t number = 0;  // command number, from 1
  std::string command;       // the text between ESC and CR
  std::string reply;         // the bytes queued for it, CR included; empty when none
  // The faults changed the reply where no check of it can see (a digit
  // into another digit, at full length: damage_is_hidden, fault_plan.h).
  bool hidden_damage = false;
};

// What the set-up commands change on one channel.
struct ChannelSettings {
  int mode = 2;   // 1 to 4; 2 = GAUSS-DC
  int range = 4;  // 1 to 7: 3G, 30G, 300G, 3kG, 30kG, 300kG, 3MG
  bool peak_hold = false;
  std::array<int, 3> display{2, 2, 2};  // digits, bargraph, backlight: 1 off, 2 on
};

class Gaussmeter {
 public:
  // `instrument` should have as many channels as its model; missing ones
  // count as absent. The seed drives the reading noise and every fault
  // given with a rate.
  explicit Gaussmeter(Instrument instrument, FaultPlan faults = {}, std::uint64_t seed = 1);

  // Takes bytes from the line that arrived (fully) at `now`.
  void receive(std::uint8_t byte, TimePoint now);
  void receive(std::string_view bytes, TimePoint now);

  // Reply bytes not yet taken, oldest first.
  bool has_output() const { return !output_.empty(); }
  const SentByte& next_output() const { return output_.front(); }
  SentByte take_output();

  // The line was closed: the half-received frame and the unsent replies are
  // dropped. Modes and settings stay, as in a meter that stays switched on.
  void reset_line();

  // Called for every command taken, with what was queued for it.
  void set_exchange_observer(std::function<void(const Exchange&)> observer);
  const std::deque<Exchange>& history() const { return history_; }
  std::uint64_t commands_taken() const { return commands_; }
  // How many commands in history() had exactly this text.
  std::size_t count_of(std::string_view command) const;

  bool test_mode() const { return test_mode_; }
  bool front_panel_locked() const { return locked_; }
  // Settings of channel 1 to 3.
  const ChannelSettings& settings(int channel) const { return settings_[channel - 1]; }
  const Instrument& instrument() const { return instrument_; }

 private:
  void take_command(TimePoint now);
  std::optional<std::string> answer(const std::string& command);
  std::string eeprom_reply(const std::string& command);
  std::string measurement(int channel);
  std::optional<double> scenario_field(int channel, const FieldScenario& scenario);
  const Channel* fitted_channel(char digit) const;
  void queue_reply(std::uint64_t number, const std::string& command, std::string reply,
                   TimePoint now);
  using LineErrors = std::vector<std::pair<std::size_t, std::uint8_t>>;
  // Queues `reply` as sent for `command` (`meant`: as the meter meant it).
  void send_reply(std::uint64_t number, const std::string& command, const std::string& meant,
                  std::string reply, TimePoint due, const LineErrors& line_errors = {},
                  bool stray = false);
  bool selects(const ReplyFaultRule& rule, std::uint64_t number, const std::string& command) const;
  bool hits(const ReplyFaultRule& rule, std::uint64_t number, const std::string& command);
  bool strikes_same(const ReplyFaultRule& rule, const std::string& meant);
  int random_step();
  void damage_in_burst(const ReplyFaultRule& rule, std::string& reply);
  void remember_for_reask(std::uint64_t number, const std::string& command,
                          const std::string& meant, const std::string& sent);
  double unit_random();

  Instrument instrument_;
  FaultPlan faults_;
  std::mt19937_64 random_;
  enum class Framing { kIdle, kInFrame, kOverlong } framing_ = Framing::kIdle;
  std::string frame_;
  std::deque<SentByte> output_;
  RepeatedDamage repeated_damage_;
  // kBurst: replies of the burst still to come and their step.
  std::uint64_t burst_left_ = 0;
  int burst_step_ = 0;
  // kReask: a damaged reply to send again, by its exact command.
  struct Reask {
    std::string reply;
    std::uint64_t times_left = 0;
  };
  std::map<std::string, Reask, std::less<>> reask_;
  std::deque<Exchange> history_;
  std::function<void(const Exchange&)> observer_;
  std::uint64_t commands_ = 0;
  bool test_mode_ = false;
  bool locked_ = false;
  std::array<ChannelSettings, 3> settings_{};
  std::array<double, 3> peak_{};
  std::uint64_t readings_ = 0;
  std::uint64_t seed_ = 1;
  TimePoint now_{};                       // when the command being answered was taken
  std::optional<TimePoint> field_start_;  // the first command's time: t = 0 of the scenarios
  std::array<std::uint64_t, 3> scenario_readings_{};
};

}  // namespace gm::meter
