#include "gmsim/prologix_emulation.h"

#include <charconv>

namespace gm::gmsim {
namespace {

constexpr char kEscape = 0x1B;

// A decimal number filling the whole of `text`, or nullopt.
std::optional<int> number(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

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

}  // namespace

void PrologixEmulation::complain(std::string what) { complaints_.push_back(std::move(what)); }

std::string PrologixEmulation::receive(std::string_view bytes, meter::TimePoint now) {
  std::string answer;
  for (char c : bytes) {
    if (escaped_) {
      line_ += c;
      escaped_ = false;
    } else if (c == kEscape) {
      escaped_ = true;
      line_has_escape_ = true;
    } else if (c == '\r' || c == '\n') {
      answer += take_line(std::move(line_), now);
      line_.clear();
      line_has_escape_ = false;
    } else {
      line_ += c;
    }
  }
  return answer + poll(now);
}

std::string PrologixEmulation::take_line(std::string line, meter::TimePoint now) {
  if (line.empty()) return {};
  if (!line_has_escape_ && line.rfind("++", 0) == 0) return command(line, now);
  data(line, now);
  return {};
}

void PrologixEmulation::data(const std::string& line, meter::TimePoint now) {
  if (!controller_mode_) {
    complain("data while in device mode");
    return;
  }
  if (address_ != kMeterAddress) {
    complain("data to address " + std::to_string(address_) + ", where nobody listens");
    return;
  }
  static const char* const kTerminators[] = {"\r\n", "\r", "\n", ""};
  meter_.receive(line + kTerminators[eos_], now);
  if (auto_read_) start_read(std::nullopt, now);
}

std::uint8_t PrologixEmulation::status(meter::TimePoint now) const {
  bool ready = triggered_ && meter_.has_output() && meter_.next_output().due <= now;
  return ready ? 64 : 0;
}

std::string PrologixEmulation::command(std::string_view text, meter::TimePoint now) {
  text.remove_prefix(2);
  std::string_view word = first_word(text);
  std::string_view argument = first_word(text);
  std::optional<int> value = number(argument);
  bool has_argument = !argument.empty();
  std::string answer;
  // Without a value a setting is a query: the adapter answers the value
  // in force, so that a client (a VISA library) can read its state back.
  auto setting = [&](auto& field, int low, int high) {
    if (!has_argument) {
      answer = std::to_string(static_cast<int>(field)) + "\r\n";
      return true;
    }
    if (!value || *value < low || *value > high) return false;
    field = static_cast<std::remove_reference_t<decltype(field)>>(*value);
    return true;
  };
  bool ok = true;
  if (word == "mode") {
    ok = setting(controller_mode_, 0, 1);
  } else if (word == "addr") {
    ok = setting(address_, 0, 30);
  } else if (word == "auto") {
    ok = setting(auto_read_, 0, 1);
  } else if (word == "eoi") {
    ok = setting(eoi_, 0, 1);
  } else if (word == "eos") {
    ok = setting(eos_, 0, 3);
  } else if (word == "eot_enable") {
    ok = setting(eot_enable_, 0, 1);
  } else if (word == "eot_char") {
    ok = setting(eot_char_, 0, 255);
  } else if (word == "read_tmo_ms") {
    int ms = static_cast<int>(read_timeout_.count());
    ok = setting(ms, 1, 3000);
    read_timeout_ = std::chrono::milliseconds(ms);
  } else if (word == "read") {
    if (!has_argument) {
      start_read(std::nullopt, now);  // until the timeout or EOI
    } else if (argument == "eoi") {
      start_read(std::nullopt, now);
    } else if (value && *value >= 0 && *value <= 255) {
      start_read(static_cast<std::uint8_t>(*value), now);
    } else {
      ok = false;
    }
  } else if (word == "spoll") {
    int address = address_;
    if (has_argument) {
      ok = value && *value >= 0 && *value <= 30;
      if (ok) address = *value;
    }
    if (ok && address == kMeterAddress) answer = std::to_string(status(now)) + "\r\n";
  } else if (word == "srq") {
    answer = status(now) == 64 ? "1\r\n" : "0\r\n";
  } else if (word == "trg") {
    // With no address the addressed device, else each one named.
    bool meter_named = !has_argument && address_ == kMeterAddress;
    for (std::string_view a = argument; !a.empty(); a = first_word(text)) {
      std::optional<int> named = number(a);
      if (!named || *named < 0 || *named > 30) ok = false;
      if (named == kMeterAddress) meter_named = true;
    }
    if (ok && meter_named) triggered_ = true;
  } else if (word == "clr") {
    if (address_ == kMeterAddress) {
      meter_.reset_line();
      triggered_ = false;
    }
  } else if (word == "ifc") {
    // Interface clear unaddresses everybody; the meter keeps its reply.
  } else if (word == "llo") {
    if (address_ == kMeterAddress) remote_ = locked_out_ = true;
  } else if (word == "loc") {
    if (address_ == kMeterAddress) remote_ = locked_out_ = false;
  } else if (word == "ver") {
    answer = "gmsim GPIB controller emulation 1.0\r\n";
  } else if (word == "rst" || word == "savecfg") {
  } else {
    complain("unknown command ++" + std::string(word));
    return {};
  }
  if (!ok) complain("bad argument to ++" + std::string(word) + ": " + std::string(argument));
  return answer;
}

void PrologixEmulation::start_read(std::optional<std::uint8_t> until, meter::TimePoint now) {
  if (address_ != kMeterAddress) {
    complain("read from address " + std::to_string(address_) + ", where nobody talks");
    return;
  }
  reading_ = true;
  read_until_ = until;
  read_deadline_ = now + read_timeout_;
}

std::string PrologixEmulation::poll(meter::TimePoint now) {
  std::string answer;
  while (reading_) {
    if (!meter_.has_output() || meter_.next_output().due > now) {
      if (now >= read_deadline_) reading_ = false;  // the adapter's read time-out
      break;
    }
    // Each byte that comes in time restarts the adapter's read timer.
    read_deadline_ = now + read_timeout_;
    meter::SentByte byte = meter_.take_output();
    answer += static_cast<char>(byte.value);
    // EOI ends every read; ++read CHAR ends at that byte too.
    bool end = byte.end || (read_until_ && byte.value == *read_until_);
    if (byte.end) triggered_ = false;
    if (end) {
      if (byte.end && eot_enable_) answer += static_cast<char>(eot_char_);
      reading_ = false;
    }
  }
  return answer;
}

std::optional<meter::TimePoint> PrologixEmulation::next_wakeup() const {
  if (!reading_) return std::nullopt;
  if (meter_.has_output() && meter_.next_output().due < read_deadline_) {
    return meter_.next_output().due;
  }
  return read_deadline_;
}

void PrologixEmulation::from_client(std::string_view bytes) {
  outbox_ += receive(bytes, std::chrono::steady_clock::now());
}

void PrologixEmulation::to_client(std::string& out) {
  out += outbox_;
  outbox_.clear();
  out += poll(std::chrono::steady_clock::now());
}

std::optional<meter::TimePoint> PrologixEmulation::next_due() {
  if (!outbox_.empty()) return std::chrono::steady_clock::now();
  return next_wakeup();
}

void PrologixEmulation::reset_host() {
  outbox_.clear();
  line_.clear();
  escaped_ = line_has_escape_ = false;
  reading_ = false;
}

}  // namespace gm::gmsim
