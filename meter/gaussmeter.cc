/*
 * Gathers received bytes into frames, carries out each complete frame at once and queues the reply
 * bytes for take_output(). A command runs from receive() through take_command() and answer() to
 * queue_reply(), which applies the fault plan, and send_reply(), which queues the bytes and
 * records the exchange. Settings, peaks and running damage live on across commands, so a reply can
 * depend on the commands before it. Rated faults and the noise of readings without a scenario draw
 * from the one generator random_, so an extra draw shifts those after it for a given seed.
 */
#include "meter/gaussmeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "meter/field_reading.h"

namespace gm::meter {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 0x0D;
const char kUnknown[] = "?";

bool digit_between(char c, char low, char high) { return c >= low && c <= high; }

// A fixed mix of 64 bits (splitmix64's finaliser): the same on every platform.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A hash of `text` under `salt`: which replies a run's kSame damage makes
// hot, and how it changes each.
std::uint64_t text_hash(std::uint64_t salt, const std::string& text) {
  std::uint64_t h = mix(salt);
  // The cast keeps bytes above 0x7F from being sign-extended, so the hash does not depend on
  // whether char is signed.
  for (char c : text) h = mix(h ^ static_cast<unsigned char>(c));
  return h;
}

}  // namespace

Gaussmeter::Gaussmeter(Instrument instrument, FaultPlan faults, std::uint64_t seed)
    : instrument_(std::move(instrument)), faults_(std::move(faults)), random_(seed), seed_(seed) {}

void Gaussmeter::receive(std::string_view bytes, TimePoint now) {
  for (char c : bytes) receive(static_cast<std::uint8_t>(c), now);
}

void Gaussmeter::receive(std::uint8_t byte, TimePoint now) {
  // Tested in every state, so an ESC restarts a frame half received and ends an overlong one.
  if (byte == kEsc) {
    framing_ = Framing::kInFrame;
    frame_.clear();
    return;
  }
  if (framing_ == Framing::kIdle) return;  // line noise between frames
  if (byte == kCr) {
    // Read before the state is reset: the CR that ends an overlong frame must not run a command.
    bool complete = framing_ == Framing::kInFrame;
    framing_ = Framing::kIdle;
    if (complete && !frame_.empty()) take_command(now);
    return;
  }
  if (framing_ == Framing::kOverlong) return;
  // A text of exactly 32 characters still passes, as its CR is handled above; the 33rd character
  // gives the frame up.
  if (frame_.size() == kMaxCommandLength) {
    // Longer than any command: the parser gives up on it until the next ESC.
    framing_ = Framing::kOverlong;
    frame_.clear();
    return;
  }
  frame_ += static_cast<char>(byte);
}

SentByte Gaussmeter::take_output() {
  SentByte byte = output_.front();
  output_.pop_front();
  return byte;
}

void Gaussmeter::reset_line() {
  // Damage under way (burst, repeat, reask) is left alone and goes on after the line is reopened.
  framing_ = Framing::kIdle;
  frame_.clear();
  output_.clear();
}

void Gaussmeter::set_exchange_observer(std::function<void(const Exchange&)> observer) {
  observer_ = std::move(observer);
}

std::size_t Gaussmeter::count_of(std::string_view command) const {
  return static_cast<std::size_t>(std::count_if(
      history_.begin(), history_.end(), [&](const Exchange& e) { return e.command == command; }));
}

void Gaussmeter::take_command(TimePoint now) {
  std::uint64_t number = ++commands_;
  now_ = now;
  if (!field_start_) field_start_ = now;
  std::string command = std::move(frame_);
  // A moved-from string has an unspecified value, so it is emptied before the next frame.
  frame_.clear();
  // A deaf meter still counts and records the command but never reaches answer(), so no setting
  // changes. With silent_from 3, commands 1 and 2 are answered and 3 onwards are not.
  bool deaf = faults_.switched_off || (faults_.silent_from != 0 && number >= faults_.silent_from);
  std::optional<std::string> reply;
  if (!deaf) reply = answer(command);
  if (reply) {
    queue_reply(number, command, std::move(*reply), now);
  } else {
    Exchange exchange{number, command, {}};
    if (observer_) observer_(exchange);
    history_.push_back(std::move(exchange));
  }
  if (history_.size() > kHistoryLimit) history_.pop_front();
}

// A non-null result also proves the digit a valid index into instrument_.channels, which
// measurement() relies on without checking again.
const Channel* Gaussmeter::fitted_channel(char digit) const {
  if (!digit_between(digit, '1', '3')) return nullptr;
  std::size_t index = static_cast<std::size_t>(digit - '1');
  if (index >= static_cast<std::size_t>(channel_count(instrument_.model))) return nullptr;
  if (index >= instrument_.channels.size()) return nullptr;
  const Channel& channel = instrument_.channels[index];
  return channel.present ? &channel : nullptr;
}

std::optional<std::string> Gaussmeter::answer(const std::string& c) {
  if (c == "TEST") {
    test_mode_ = true;
    return c;
  }
  if (c == "TESX") {
    test_mode_ = false;
    return c;
  }
  if (c == "LO1" || c == "LO2") {
    locked_ = c[2] == '2';
    return c;
  }
  bool channel_ok = c.size() >= 3 && fitted_channel(c[2]) != nullptr;
  ChannelSettings* s = channel_ok ? &settings_[c[2] - '1'] : nullptr;
  if (c.size() == 4 && c.starts_with("MO") && s && digit_between(c[3], '1', '4')) {
    s->mode = c[3] - '0';
    return c;
  }
  if (c.size() == 4 && c.starts_with("RA") && s && digit_between(c[3], '1', '7')) {
    s->range = c[3] - '0';
    peak_[c[2] - '1'] = 0.0;  // a new range starts a new peak
    return c;
  }
  if (c.size() == 4 && c.starts_with("PE") && s && digit_between(c[3], '1', '2')) {
    s->peak_hold = c[3] == '2';
    peak_[c[2] - '1'] = 0.0;
    return c;
  }
  if (c.size() == 6 && c.starts_with("DI") && s &&
      std::all_of(c.begin() + 3, c.end(), [](char d) { return digit_between(d, '1', '2'); })) {
    for (int i = 0; i < 3; ++i) s->display[i] = c[3 + i] - '0';
    return c;
  }
  // The channel digit stands at 4 here, so s, taken from c[2], does not apply. The sixth character
  // is not examined; the flags replace it.
  if (c.size() == 6 && c.starts_with("$*ST") && digit_between(c[4], '1', '3')) {
    const Channel* channel = fitted_channel(c[4]);
    int flags = channel == nullptr ? 0 : (4 | (channel->probe_connected ? 2 : 0));
    return c.substr(0, 5) + static_cast<char>('0' + flags);
  }
  if (c.size() == 12 && c.starts_with("$*ER")) return eeprom_reply(c);
  if (c.size() == 11 && c.starts_with("ME") && s) return c.substr(0, 3) + measurement(c[2] - '0');
  return kUnknown;
}

std::string Gaussmeter::eeprom_reply(const std::string& c) {
  // In $*ER11005xxx channel 1, the meter EEPROM and address 5 are asked for; a stored 7 is
  // answered as $*ER11005007.
  std::string refused = c.substr(0, 9) + "ERR";
  const Channel* channel = fitted_channel(c[4]);
  if (!test_mode_ || channel == nullptr || (c[5] != '0' && c[5] != '1')) return refused;
  // std::stoi would throw on letters and accept a sign or leading space, so the digits are checked
  // first.
  if (!std::all_of(c.begin() + 6, c.begin() + 9, [](char d) { return digit_between(d, '0', '9'); }))
    return refused;
  int address = std::stoi(c.substr(6, 3));
  auto eeprom = c[5] == '1' ? EepromSelect::kMeter : EepromSelect::kProbe;
  if (eeprom == EepromSelect::kProbe && !channel->probe_connected) return refused;
  for (const RefusedAddress& r : faults_.refused) {
    if ((r.channel == 0 || r.channel == c[4] - '0') && r.eeprom == eeprom && r.address == address)
      return refused;
  }
  const auto& image =
      eeprom == EepromSelect::kMeter ? channel->meter_eeprom : channel->probe_eeprom;
  if (static_cast<std::size_t>(address) >= image.size()) return refused;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(image[address]));
  return c.substr(0, 9) + digits;
}

double Gaussmeter::unit_random() {
  // 53 random bits into [0, 1): the same sequence on every platform.
  return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

std::string Gaussmeter::measurement(int channel) {
  const Channel& ch = instrument_.channels[channel - 1];
  if (!ch.probe_connected) return "NO PROBE";
  const ChannelSettings& s = settings_[channel - 1];
  double value = 0.0;
  if (ch.scenario) {
    std::optional<double> field = scenario_field(channel, *ch.scenario);
    if (!field) return "NO PROBE";
    value = *field;
  } else {
    double scale = full_scale_gauss(s.range);
    double field = ch.field_gauss.value_or(0.4 * scale);
    // A slow triangular drift of 0.3 % over 64 readings, and noise of
    // 0.05 % of full scale, so that successive readings differ plausibly.
    std::uint64_t phase = readings_++ % 64;
    double drift =
        (phase < 32 ? static_cast<double>(phase) : static_cast<double>(64 - phase)) / 32.0;
    // The drift runs from 0 at phase 0 to 1 at phase 32 and back, so the field is scaled by 0.9985
    // to 1.0015.
    value = field * (1.0 + 0.003 * (drift - 0.5)) + scale * 0.0005 * (2.0 * unit_random() - 1.0);
  }
  if (s.mode == 1) value = std::fabs(value);  // the AC mode shows a magnitude
  if (s.peak_hold) {
    double& peak = peak_[channel - 1];
    // Compared by magnitude but kept with its sign: after -5, a reading of +4 still shows -5. In
    // mode 1 the sign is already gone.
    if (std::fabs(value) > std::fabs(peak)) peak = value;
    value = peak;
  }
  return format_reading(value, s.range);
}

std::optional<double> Gaussmeter::scenario_field(int channel, const FieldScenario& scenario) {
  double seconds = std::chrono::duration<double>(now_ - *field_start_).count();
  if (scenario.unplugged_at(seconds)) return std::nullopt;
  // Counted only while the probe is in, so an unplugged span uses up no reading numbers and the
  // noise continues where it left off.
  std::uint64_t reading = scenario_readings_[channel - 1]++;
  return scenario.field_at(seconds) + scenario_noise(seed_, channel, reading, scenario.noise_gauss);
}

bool Gaussmeter::selects(const ReplyFaultRule& rule, std::uint64_t number,
                         const std::string& command) const {
  if (number < rule.from) return false;
  if (rule.count != 0 && number - rule.from >= rule.count) return false;
  return command.starts_with(rule.command);
}

bool Gaussmeter::hits(const ReplyFaultRule& rule, std::uint64_t number,
                      const std::string& command) {
  if (!selects(rule, number, command)) return false;
  // Certain faults make no draw here, so this test leaves the random sequence as it is.
  if (rule.rate >= 1.0) return true;
  return unit_random() < rule.rate;
}

bool Gaussmeter::strikes_same(const ReplyFaultRule& rule, const std::string& meant) {
  // Hot or not is the reply's own, for the whole run: a hash under the seed.
  double share = static_cast<double>(text_hash(seed_ ^ 0x6B6F74ull, meant) >> 11) * 0x1.0p-53;
  // The share is fixed by the reply's text and the seed, so the same replies stay hot; whether one
  // is struck is drawn afresh each time.
  double rate = share < rule.hot ? std::min(1.0, kHotFactor * rule.rate) : rule.rate;
  return unit_random() < rate;
}

// From 1 to 255, never 0: a draw of 0.5 gives 127.5, cut to 127, so the step is 128.
int Gaussmeter::random_step() { return 1 + static_cast<int>(unit_random() * 255.0) % 255; }

void Gaussmeter::damage_in_burst(const ReplyFaultRule& rule, std::string& reply) {
  // The rate is tested only when no burst is running; once begun, it strikes each selected reply
  // until burst_left_ is used up. With length 3, a draw of 0.7 gives 1 + 2 = 3 replies.
  if (burst_left_ == 0) {
    if (unit_random() >= rule.rate) return;
    burst_left_ = 1 + static_cast<std::uint64_t>(unit_random() * static_cast<double>(rule.length)) %
                          rule.length;
    burst_step_ = random_step();
  }
  --burst_left_;
  hidden_damage(reply, burst_step_);
}

void Gaussmeter::remember_for_reask(std::uint64_t number, const std::string& command,
                                    const std::string& meant, const std::string& sent) {
  for (const ReplyFaultRule& rule : faults_.replies) {
    if (rule.kind != ReplyFault::kReask || !selects(rule, number, command)) continue;
    // Any damage counts, whichever rule caused it, while a lost reply is not kept. The first reask
    // rule that selects the command decides, and leaving here at repeats 0 also keeps the
    // remainder below from dividing by zero.
    if (sent == meant || sent.empty() || rule.repeats == 0) return;
    auto times = 1 + static_cast<std::uint64_t>(unit_random() * static_cast<double>(rule.repeats)) %
                         rule.repeats;
    reask_[command] = {sent, times};
    return;
  }
}

void Gaussmeter::queue_reply(std::uint64_t number, const std::string& command, std::string reply,
                             TimePoint now) {
  reply += static_cast<char>(kCr);
  const std::string meant = reply;
  // A damaged reply that the adapter sends again for the same command.
  if (auto again = reask_.find(command); again != reask_.end() && again->second.times_left > 0) {
    // Copied, since the entry may be erased on the next line. The resent reply skips all the
    // rules, so it takes no further damage and makes no draw.
    reply = again->second.reply;
    if (--again->second.times_left == 0) reask_.erase(again);
    send_reply(number, command, meant, std::move(reply), now);
    return;
  }
  // Done before the rules, so damage that kRepeat starts below first passes through here with a
  // later reply.
  apply_repeated_damage(repeated_damage_, reply);
  TimePoint due = now;
  bool dropped = false;
  LineErrors line_errors;
  std::optional<std::uint8_t> stray;
  for (const ReplyFaultRule& rule : faults_.replies) {
    // Their own strikes: hot replies, bursts that run on.
    if (rule.kind == ReplyFault::kSame && selects(rule, number, command)) {
      if (strikes_same(rule, meant)) {
        // The step comes from the meant text, so the same reply is struck with the same step each
        // time.
        hidden_damage(reply, static_cast<int>(text_hash(seed_, meant) % 255) + 1);
      }
      continue;
    }
    if (rule.kind == ReplyFault::kBurst && selects(rule, number, command)) {
      damage_in_burst(rule, reply);
      continue;
    }
    if (!hits(rule, number, command)) continue;
    switch (rule.kind) {
      case ReplyFault::kStray:
        stray = rule.character;
        break;
      case ReplyFault::kShort:
        // Takes the last character before the CR: RA14 goes out as RA1.
        if (reply.size() >= 2) reply.erase(reply.size() - 2, 1);
        break;
      case ReplyFault::kLong:
        if (reply.size() >= 2) reply.insert(reply.size() - 1, 1, reply[reply.size() - 2]);
        break;
      case ReplyFault::kDrop:
        dropped = true;
        break;
      case ReplyFault::kSlow:
        due += rule.delay;
        break;
      case ReplyFault::kNoise: {
        auto at = static_cast<std::size_t>(unit_random() * static_cast<double>(reply.size()));
        at = std::min(at, reply.size() - 1);
        // Any byte but the one that was there: the reply is really damaged.
        auto flip = static_cast<std::uint8_t>(1 + static_cast<int>(unit_random() * 255.0) % 255);
        auto damaged = static_cast<char>(static_cast<std::uint8_t>(reply[at]) ^ flip);
        // Kept from turning a digit into a digit, the damage moves the
        // byte out of the digits: flipping bit 6 does that for every one.
        if (!rule.digit_to_digit && digit_between(reply[at], '0', '9') &&
            digit_between(damaged, '0', '9')) {
          damaged = static_cast<char>(damaged ^ 0x40);
        }
        reply[at] = damaged;
        break;
      }
      case ReplyFault::kLineError:
        line_errors.emplace_back(rule.position, rule.line_errors);
        break;
      case ReplyFault::kRepeat: {
        // Drawn in its own statement, because the order in which arguments are evaluated is
        // unspecified and two draws in one call could swap.
        double place = unit_random();
        repeated_damage_ = start_repeated_damage(reply, rule.repeats, place, unit_random());
        break;
      }
      case ReplyFault::kProbeLoss:
        if (reply.starts_with("$*ST")) hidden_damage(reply, 0);
        break;
      case ReplyFault::kReask:
        hidden_damage(reply, random_step());
        break;
      case ReplyFault::kSame:
      case ReplyFault::kBurst:
        break;  // struck above
    }
  }
  // Put in after the loop so that no rule can damage it; a drop comes last and empties the reply
  // whatever else struck.
  if (stray) reply.insert(reply.begin(), static_cast<char>(*stray));
  if (dropped) reply.clear();
  remember_for_reask(number, command, meant, reply);
  send_reply(number, command, meant, std::move(reply), due, line_errors, stray.has_value());
}

void Gaussmeter::send_reply(std::uint64_t number, const std::string& command,
                            const std::string& meant, std::string reply, TimePoint due,
                            const LineErrors& line_errors, bool stray) {
  // What a stray character, a line error or a lost reply does shows.
  bool hidden = !stray && line_errors.empty() && damage_is_hidden(meant, reply);
  // A reply that does not fit is left out whole, never cut: with 4090 bytes waiting, 12 more would
  // make 4102, over the limit of 4096.
  if (output_.size() + reply.size() > kOutputLimit) reply.clear();
  hidden = hidden && !reply.empty();
  for (std::size_t i = 0; i < reply.size(); ++i) {
    SentByte byte{static_cast<std::uint8_t>(reply[i]), 0, due, i + 1 == reply.size()};
    for (auto [position, errors] : line_errors) {
      // A position past the end falls on the last byte, so position 1000 in a 12-byte reply marks
      // index 11.
      if (std::min(position, reply.size() - 1) == i) byte.line_errors |= errors;
    }
    output_.push_back(byte);
  }
  Exchange exchange{number, command, std::move(reply), hidden};
  if (observer_) observer_(exchange);
  history_.push_back(std::move(exchange));
}

}  // namespace gm::meter
