// The simulated IEEE-488 bus: a GpibController with the simulated
// gaussmeter at address 15 and nobody else.
//
// The meter takes OUTPUT bytes as they come. After a TRIGGER its serial
// poll status is 64 once its reply is ready (a slow reply is ready only
// when it is due), else 0; ENTER reads the reply up to its CR or its end
// (EOI) and the status goes back to 0. REMOTE and LOCAL are taken at
// address 15 and change nothing the meter answers. Any other address has
// no listener (kIe488NoListener).
//
// The waits sleep in the kernel instead of spinning: a poll while the
// reply is not yet due sleeps until it is (a few milliseconds at most per
// call), a poll or read with no reply coming sleeps a millisecond. A
// pending interrupt ends each sleep at once. The time and the sleeps are the
// clock's the bus is handed, which must outlive it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "meter/gaussmeter.h"
#include "platform/gpib_controller.h"
#include "platform/monotonic_clock.h"

namespace gm::meter {

class GpibSimBus : public GpibController {
 public:
  static constexpr int kMeterAddress = 15;

  GpibSimBus(std::unique_ptr<Gaussmeter> meter, std::string name, MonotonicClock& clock);

  std::uint16_t system_controller(int my_address) override;
  std::uint16_t clear(int address) override;
  std::uint16_t remote(int address) override;
  std::uint16_t local(int address) override;
  std::uint16_t serial_poll(int address, std::uint8_t& status) override;
  std::uint16_t trigger(int address) override;
  std::uint16_t output(int address, std::span<const std::uint8_t> data) override;
  std::uint16_t enter(int address, std::span<std::uint8_t> buffer, std::size_t& received) override;
  std::string name() const override { return name_; }

 private:
  bool reply_due(meter::TimePoint now) const;
  void sleep_for(MonotonicClock::Duration duration);

  std::unique_ptr<Gaussmeter> meter_;
  std::string name_;
  MonotonicClock& clock_;
  bool triggered_ = false;
};

}  // namespace gm::meter
