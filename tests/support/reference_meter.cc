/*
 * Simulates a meter in real time for tests of the links. Command bytes are gathered into frames,
 * and each reply is queued byte by byte in arrivals_ with the time from which it can be read.
 * ReferenceMeterLine offers that queue as a serial line and ReferenceMeterBus as an IEEE 488 bus,
 * whose addressed calls refuse any address but kMeterAddress. The meter itself only compares
 * times; the sleeping is done in the line and the bus.
 */
#include "tests/support/reference_meter.h"

#include <algorithm>
#include <thread>

#include "platform/ie488_firmware.h"

namespace gm {
namespace {

using Clock = ReferenceMeter::Clock;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 0x0D;
constexpr int kMeterAddress = 15;
// A poll of a bus with nothing waiting sleeps this long, so that a link
// polling the status does not spin.
constexpr std::chrono::microseconds kPollSleep{500};

}  // namespace

// A frame runs from ESC to CR, neither of them kept. An ESC inside a frame discards what was
// gathered and begins again; bytes outside a frame are ignored.
void ReferenceMeter::receive(std::uint8_t byte, Clock::time_point now) {
  if (byte == kEsc) {
    frame_.emplace();
    return;
  }
  if (!frame_) return;
  if (byte != kCr) {
    *frame_ += static_cast<char>(byte);
    return;
  }
  commands_.push_back(*frame_);
  frame_.reset();
  // Taken after the push, so the first command is number 1, and plans_ is keyed the same way.
  // Stray text is queued ahead of the answer and is sent even when the answer is dropped.
  std::uint64_t number = commands_.size();
  ReplyPlan plan = plans_.count(number) ? plans_[number] : ReplyPlan{};
  if (!plan.stray.empty()) queue(plan.stray, now);
  if (!plan.dropped) queue(answer(number) + static_cast<char>(kCr), now + plan.delay);
}

// Echoes the command, except that an ME command longer than three characters has the rest replaced
// by its number, padded to the same width: "ME1000" as command 7 gives "ME1007". A number too wide
// is not cut: "ME10" as command 12 gives "ME112".
std::string ReferenceMeter::answer(std::uint64_t number) const {
  const std::string& command = commands_.at(number - 1);
  if (!command.starts_with("ME") || command.size() <= 3) return command;
  std::string digits = std::to_string(number);
  std::size_t width = command.size() - 3;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return command.substr(0, 3) + digits;
}

void ReferenceMeter::queue(const std::string& text, Clock::time_point start) {
  Clock::time_point at = start;
  // Keeps arrivals_ in time order, which take(), next_arrival() and drop() rely on when they look
  // at the front alone. With a gap_ of 1 ms and the last byte due at 10 ms, text meant for 5 ms
  // starts at 11 ms.
  if (!arrivals_.empty()) at = std::max(at, arrivals_.back().at + gap_);
  for (char c : text) {
    arrivals_.push_back({static_cast<std::uint8_t>(c), at});
    at += gap_;
  }
}

std::optional<std::uint8_t> ReferenceMeter::take(Clock::time_point now) {
  if (arrivals_.empty() || arrivals_.front().at > now) return std::nullopt;
  std::uint8_t value = arrivals_.front().value;
  arrivals_.pop_front();
  return value;
}

std::optional<Clock::time_point> ReferenceMeter::next_arrival() const {
  if (arrivals_.empty()) return std::nullopt;
  return arrivals_.front().at;
}

// Without `all`, bytes not yet due survive, so the rest of a reply under way still arrives after
// the drop.
void ReferenceMeter::drop(Clock::time_point now, bool all) {
  while (!arrivals_.empty() && (all || arrivals_.front().at <= now)) arrivals_.pop_front();
}

std::optional<ReceivedChar> ReferenceMeterLine::receive() {
  std::optional<std::uint8_t> c = meter_.take(Clock::now());
  if (!c) return std::nullopt;
  return ReceivedChar{*c, 0};
}

void ReferenceMeterLine::wait_for_input(std::chrono::nanoseconds timeout) {
  Clock::time_point until = Clock::now() + timeout;
  // A byte already due puts `until` in the past, and the sleep returns at once.
  if (std::optional<Clock::time_point> next = meter_.next_arrival()) until = std::min(until, *next);
  std::this_thread::sleep_until(until);
}

void ReferenceMeterLine::send(std::uint8_t value) { meter_.receive(value, Clock::now()); }

std::uint16_t ReferenceMeterBus::system_controller(int) { return kIe488Ok; }

std::uint16_t ReferenceMeterBus::clear(int address) {
  if (address != kMeterAddress) return kIe488NoListener;
  meter_.drop(Clock::now(), clear_ == ClearTakes::kEverything);
  log_.push_back("clear");
  return kIe488Ok;
}

std::uint16_t ReferenceMeterBus::remote(int address) {
  return address == kMeterAddress ? kIe488Ok : kIe488NoListener;
}

std::uint16_t ReferenceMeterBus::local(int address) {
  return address == kMeterAddress ? kIe488Ok : kIe488NoListener;
}

std::uint16_t ReferenceMeterBus::serial_poll(int address, std::uint8_t& status) {
  if (address != kMeterAddress) return kIe488NoListener;
  std::optional<Clock::time_point> next = meter_.next_arrival();
  Clock::time_point now = Clock::now();
  // A reply still on its way polls as 0 until its first byte is due.
  status = next && *next <= now ? 64 : 0;
  if (status == 0) std::this_thread::sleep_for(kPollSleep);
  return kIe488Ok;
}

std::uint16_t ReferenceMeterBus::trigger(int address) {
  return address == kMeterAddress ? kIe488Ok : kIe488NoListener;
}

std::uint16_t ReferenceMeterBus::output(int address, std::span<const std::uint8_t> data) {
  if (address != kMeterAddress) return kIe488NoListener;
  std::string text;
  for (std::uint8_t byte : data) {
    meter_.receive(byte, Clock::now());
    if (byte != kEsc && byte != kCr) text += static_cast<char>(byte);
  }
  log_.push_back("output " + text);
  return kIe488Ok;
}

std::uint16_t ReferenceMeterBus::enter(int address, std::span<std::uint8_t> buffer,
                                       std::size_t& received) {
  if (address != kMeterAddress) return kIe488NoListener;
  received = 0;
  std::string text;
  // Ends at CR, at a full buffer, or when no more bytes are queued. The CR is stored and counted
  // but left out of the log; what does not fit stays queued for the next call.
  while (received < buffer.size()) {
    std::optional<std::uint8_t> c = meter_.take(Clock::now());
    if (!c) {
      // The rest of a reply begun is waited for; nothing begun, nothing read.
      std::optional<Clock::time_point> next = meter_.next_arrival();
      if (received == 0 || !next) break;
      std::this_thread::sleep_until(*next);
      continue;
    }
    buffer[received++] = *c;
    if (*c == kCr) break;
    text += static_cast<char>(*c);
  }
  // The first byte is never waited for, so a caller has to poll or retry until the reply has
  // begun.
  if (received == 0) return kIe488NotReady;
  log_.push_back("enter " + text);
  return kIe488Ok;
}

}  // namespace gm
