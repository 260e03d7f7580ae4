/*
 * Runs the "++" protocol between a host's bytes and the meter model. receive() cuts the bytes into
 * lines, and take_line() hands each to command() or data(); either may start a read, which at
 * first only records its end byte and deadline. poll() then moves the meter's bytes to the host as
 * they fall due, until EOI, the chosen byte or the time-out. The front methods wrap these two with
 * the clock's time and hold early answers in the outbox; a caller sleeps until next_due() and then
 * calls to_client().
 */
#include "gmsim/prologix_emulation.h"

#include <charconv>

namespace gm::gmsim {
namespace {

constexpr char kEscape = 0x1B;

// A decimal number filling the whole of `text`, or nullopt.
std::optional<int> number(std::string_view text) {
  int value = 0;
  // from_chars stops at the first byte that does not fit, so "15x" leaves `end` at the x and is
  // refused; a number too large for an int sets `error`.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Takes the next word off the front of `text`, so repeated calls walk a line: from "addr 15" the
// first gives "addr" and leaves " 15", the second gives "15" and leaves nothing. An empty result
// means no word is left. The word is a view into the caller's line and must not outlive it.
std::string_view first_word(std::string_view& text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  text.remove_prefix(start);
  std::size_t end = text.find(' ');
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return word;
}

// A setting: "++NAME VALUE" sets it within low to high; "++NAME" alone
// is a query, answered with the value in force, so that a client (a VISA
// library) can read the adapter's state back.
struct SettingRule {
  std::string_view name;
  int PrologixSettings::*field;
  int low;
  int high;
};

constexpr SettingRule kSettingRules[] = {
    {"mode", &PrologixSettings::mode, 0, 1},
    {"addr", &PrologixSettings::addr, 0, 30},
    {"auto", &PrologixSettings::auto_read, 0, 1},
    {"eoi", &PrologixSettings::eoi, 0, 1},
    {"eos", &PrologixSettings::eos, 0, 3},
    {"eot_enable", &PrologixSettings::eot_enable, 0, 1},
    {"eot_char", &PrologixSettings::eot_char, 0, 255},
    {"read_tmo_ms", &PrologixSettings::read_tmo_ms, 1, 3000},
};

const SettingRule* setting_rule(std::string_view word) {
  for (const SettingRule& rule : kSettingRules) {
    if (rule.name == word) return &rule;
  }
  return nullptr;
}

// Sets or answers the setting `rule` names; false for a value that is
// not a whole number within its range, which leaves the setting as it was.
bool apply_setting(const SettingRule& rule, PrologixSettings& settings, std::string_view argument,
                   std::string* answer) {
  int& field = settings.*rule.field;
  if (argument.empty()) {
    *answer = std::to_string(field) + "\r\n";
    return true;
  }
  std::optional<int> value = number(argument);
  if (!value || *value < rule.low || *value > rule.high) return false;
  field = *value;
  return true;
}

}  // namespace

void PrologixEmulation::complain(std::string what) { complaints_.push_back(std::move(what)); }

std::string PrologixEmulation::receive(std::string_view bytes, meter::TimePoint now) {
  std::string answer;
  for (char c : bytes) {
    // Tested first, so that a protected CR, LF or ESC joins the line instead of acting.
    if (escaped_) {
      line_ += c;
      escaped_ = false;
    } else if (c == kEscape) {
      escaped_ = true;
      // One ESC anywhere makes the whole line data, so a line whose leading '+' was protected is
      // not taken for a command once the ESC is gone.
      line_has_escape_ = true;
    } else if (c == '\r' || c == '\n') {
      // take_line() reads line_has_escape_, so the flag may be cleared only after it. CR LF ends
      // two lines here; the second is empty and is dropped there.
      answer += take_line(std::move(line_), now);
      line_.clear();
      line_has_escape_ = false;
    } else {
      line_ += c;
    }
  }
  // A read that these bytes started gets whatever is already due at once.
  return answer + poll(now);
}

std::string PrologixEmulation::take_line(std::string line, meter::TimePoint now) {
  if (line.empty()) return {};
  if (!line_has_escape_ && line.rfind("++", 0) == 0) return command(line, now);
  data(line, now);
  return {};
}

void PrologixEmulation::data(const std::string& line, meter::TimePoint now) {
  if (settings_.mode == 0) {
    complain("data while in device mode");
    return;
  }
  if (settings_.addr != kMeterAddress) {
    complain("data to address " + std::to_string(settings_.addr) + ", where nobody listens");
    return;
  }
  static const char* const kTerminators[] = {"\r\n", "\r", "\n", ""};
  // The range rule for ++eos keeps this index within 0 to 3; with 2, the line reaches the meter
  // followed by LF alone.
  meter_.receive(line + kTerminators[settings_.eos], now);
  if (settings_.auto_read != 0) start_read(std::nullopt, now);
}

std::uint8_t PrologixEmulation::status(meter::TimePoint now) const {
  // A reply that waits but is not yet due counts as not ready, so the status stays 0 until then.
  bool ready = triggered_ && meter_.has_output() && meter_.next_output().due <= now;
  return ready ? 64 : 0;
}

std::string PrologixEmulation::command(std::string_view text, meter::TimePoint now) {
  text.remove_prefix(2);
  std::string_view word = first_word(text);
  std::string_view argument = first_word(text);
  std::string answer;
  // Three outcomes: empty for a name that neither the settings nor action() know, false for a bad
  // argument, true when the command was carried out.
  std::optional<bool> ok;
  if (const SettingRule* rule = setting_rule(word)) {
    ok = apply_setting(*rule, settings_, argument, &answer);
  } else {
    ok = action(word, argument, text, now, &answer);
  }
  if (!ok) {
    complain("unknown command ++" + std::string(word));
    return {};
  }
  if (!*ok) complain("bad argument to ++" + std::string(word) + ": " + std::string(argument));
  return answer;
}

std::optional<bool> PrologixEmulation::action(std::string_view word, std::string_view argument,
                                              std::string_view rest, meter::TimePoint now,
                                              std::string* answer) {
  const bool at_meter = settings_.addr == kMeterAddress;
  if (word == "read") return read_command(argument, now);
  if (word == "spoll") return spoll_command(argument, now, answer);
  if (word == "trg") return trg_command(argument, rest);
  if (word == "srq") {
    *answer = status(now) == 64 ? "1\r\n" : "0\r\n";
  } else if (word == "clr") {
    if (at_meter) {
      meter_.reset_line();
      triggered_ = false;
    }
  } else if (word == "llo" || word == "loc") {
    // ++llo sets both flags and ++loc clears both; with another address set, neither changes.
    if (at_meter) remote_ = locked_out_ = word == "llo";
  } else if (word == "ver") {
    *answer = "gmsim GPIB controller emulation 1.0\r\n";
  } else if (word != "ifc" && word != "rst" && word != "savecfg") {
    // Interface clear unaddresses everybody and the meter keeps its
    // reply; reset and saving the settings change nothing seen here.
    return std::nullopt;
  }
  return true;
}

bool PrologixEmulation::read_command(std::string_view argument, meter::TimePoint now) {
  // Without an argument, or with "eoi": until the time-out or EOI.
  if (argument.empty() || argument == "eoi") {
    start_read(std::nullopt, now);
    return true;
  }
  // The end byte is given as a decimal code: "++read 10" stops at LF, and 256 is refused because
  // it does not fit a byte.
  std::optional<int> value = number(argument);
  if (!value || *value < 0 || *value > 255) return false;
  start_read(static_cast<std::uint8_t>(*value), now);
  return true;
}

bool PrologixEmulation::spoll_command(std::string_view argument, meter::TimePoint now,
                                      std::string* answer) {
  int address = settings_.addr;
  if (!argument.empty()) {
    std::optional<int> value = number(argument);
    if (!value || *value < 0 || *value > 30) return false;
    address = *value;
  }
  // Polling another address is valid but gets no answer, so it still returns true and raises no
  // complaint.
  if (address == kMeterAddress) *answer = std::to_string(status(now)) + "\r\n";
  return true;
}

bool PrologixEmulation::trg_command(std::string_view argument, std::string_view rest) {
  // With no address the addressed device, else each one named.
  bool ok = true;
  bool meter_named = argument.empty() && settings_.addr == kMeterAddress;
  for (std::string_view a = argument; !a.empty(); a = first_word(rest)) {
    std::optional<int> named = number(a);
    if (!named || *named < 0 || *named > 30) ok = false;
    if (named == kMeterAddress) meter_named = true;
  }
  // One bad address cancels the whole trigger: "++trg 15 31" names the meter, but 31 clears `ok`
  // and triggered_ stays as it was.
  if (ok && meter_named) triggered_ = true;
  return ok;
}

std::chrono::milliseconds PrologixEmulation::read_timeout() const {
  return std::chrono::milliseconds(settings_.read_tmo_ms);
}

void PrologixEmulation::start_read(std::optional<std::uint8_t> until, meter::TimePoint now) {
  if (settings_.addr != kMeterAddress) {
    complain("read from address " + std::to_string(settings_.addr) + ", where nobody talks");
    return;
  }
  // Replaces a read already running, its end byte and deadline included.
  reading_ = true;
  read_until_ = until;
  read_deadline_ = now + read_timeout();
}

std::string PrologixEmulation::poll(meter::TimePoint now) {
  std::string answer;
  while (reading_) {
    // Due output is looked at before the deadline: with a read started at 0 and a 500 ms time-out,
    // a byte due at 400 ms is still delivered by a poll that comes only at 600 ms, and the
    // deadline moves to 1100 ms.
    if (!meter_.has_output() || meter_.next_output().due > now) {
      if (now >= read_deadline_) reading_ = false;  // the adapter's read time-out
      break;
    }
    // Each byte that comes in time restarts the adapter's read timer.
    read_deadline_ = now + read_timeout();
    meter::SentByte byte = meter_.take_output();
    answer += static_cast<char>(byte.value);
    // EOI ends every read; ++read CHAR ends at that byte too.
    bool end = byte.end || (read_until_ && byte.value == *read_until_);
    // Only EOI ends the trigger here; a read stopped earlier by its own end byte leaves the rest
    // of the reply waiting and the trigger set.
    if (byte.end) triggered_ = false;
    if (end) {
      if (byte.end && settings_.eot_enable != 0) answer += static_cast<char>(settings_.eot_char);
      reading_ = false;
    }
  }
  return answer;
}

std::optional<meter::TimePoint> PrologixEmulation::next_wakeup() const {
  if (!reading_) return std::nullopt;
  // Whichever comes first, the next byte or the deadline. The deadline has to wake the caller too,
  // since only poll() can end a read that gets no reply.
  if (meter_.has_output() && meter_.next_output().due < read_deadline_) {
    return meter_.next_output().due;
  }
  return read_deadline_;
}

void PrologixEmulation::from_client(std::string_view bytes) {
  outbox_ += receive(bytes, clock_.now());
}

void PrologixEmulation::to_client(std::string& out) {
  // Stored answers go out before newly due meter bytes, which keeps them in the order they arose.
  out += outbox_;
  outbox_.clear();
  out += poll(clock_.now());
}

std::optional<meter::TimePoint> PrologixEmulation::next_due() {
  if (!outbox_.empty()) return clock_.now();
  return next_wakeup();
}

void PrologixEmulation::reset_host() {
  outbox_.clear();
  line_.clear();
  // A pending ESC must go too, or it would make the next host's first byte literal. Settings,
  // trigger and complaints are kept.
  escaped_ = line_has_escape_ = false;
  reading_ = false;
}

}  // namespace gm::gmsim
