#include "meter/gpib_sim_bus.h"

#include <algorithm>

#include "platform/ie488_firmware.h"
#include "platform/interrupts.h"

namespace gm::meter {
namespace {

// The longest a single poll or read sleeps before it answers.
constexpr std::chrono::milliseconds kLongestSleep{20};
// How long a poll or read sleeps when no reply is on its way.
constexpr std::chrono::milliseconds kIdleSleep{1};

}  // namespace

GpibSimBus::GpibSimBus(std::unique_ptr<Gaussmeter> meter, std::string name, MonotonicClock& clock)
    : meter_(std::move(meter)), name_(std::move(name)), clock_(clock) {}

void GpibSimBus::sleep_for(MonotonicClock::Duration duration) { clock_.sleep_for(duration); }

std::uint16_t GpibSimBus::system_controller(int /*my_address*/) {
  triggered_ = false;
  return kIe488Ok;
}

std::uint16_t GpibSimBus::clear(int address) {
  if (address != kMeterAddress) return kIe488NoListener;
  meter_->reset_line();
  triggered_ = false;
  return kIe488Ok;
}

std::uint16_t GpibSimBus::remote(int address) {
  // The meter takes remote and local from the bus; nothing it answers
  // depends on them.
  return address == kMeterAddress ? kIe488Ok : kIe488NoListener;
}

std::uint16_t GpibSimBus::local(int address) {
  return address == kMeterAddress ? kIe488Ok : kIe488NoListener;
}

bool GpibSimBus::reply_due(meter::TimePoint now) const {
  return meter_->has_output() && meter_->next_output().due <= now;
}

std::uint16_t GpibSimBus::serial_poll(int address, std::uint8_t& status) {
  if (address != kMeterAddress) return kIe488NoListener;
  status = 0;
  if (!triggered_) return kIe488Ok;
  meter::TimePoint now = clock_.now();
  if (meter_->has_output() && !reply_due(now)) {
    sleep_for(std::min<MonotonicClock::Duration>(meter_->next_output().due - now, kLongestSleep));
  } else if (!meter_->has_output()) {
    sleep_for(kIdleSleep);  // a reply that never comes: poll at a gentle pace
  }
  if (reply_due(clock_.now())) status = 64;
  return kIe488Ok;
}

std::uint16_t GpibSimBus::trigger(int address) {
  if (address != kMeterAddress) return kIe488NoListener;
  triggered_ = true;
  return kIe488Ok;
}

std::uint16_t GpibSimBus::output(int address, std::span<const std::uint8_t> data) {
  if (address != kMeterAddress) return kIe488NoListener;
  meter_->receive(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                  clock_.now());
  return kIe488Ok;
}

std::uint16_t GpibSimBus::enter(int address, std::span<std::uint8_t> buffer,
                                std::size_t& received) {
  if (address != kMeterAddress) return kIe488NoListener;
  received = 0;
  while (received < buffer.size() && meter_->has_output()) {
    meter::TimePoint now = clock_.now();
    if (!reply_due(now)) {
      // The rest of a reply still on its way: wait for it, a little at a time.
      if (received == 0 || pending_interrupt()) break;
      sleep_for(std::min<MonotonicClock::Duration>(meter_->next_output().due - now, kLongestSleep));
      continue;
    }
    meter::SentByte byte = meter_->take_output();
    buffer[received++] = byte.value;
    if (byte.value == '\r' || byte.end) {
      triggered_ = false;
      break;
    }
  }
  if (received == 0) {
    sleep_for(kIdleSleep);
    return kIe488NotReady;
  }
  return kIe488Ok;
}

}  // namespace gm::meter
