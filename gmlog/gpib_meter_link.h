// The meter on the IEEE-488 bus at address 15, through a GPIB controller:
// one exchange is a wait for the meter's status to read 0, the command
// (ESC, text, CR) as OUTPUT, a trigger, a wait for status 64, and an
// ENTER of the reply up to its CR, checked as on the serial line (length,
// echo). Every wait is bounded by the reply time-out. A reply still ready
// before the command is read and dropped first; one ready again at once
// after the answer means the answer was a late one (kNotTheAnswer).
//
// A late reply waits in the meter's buffer for the next ENTER, and one the
// meter is still working on may be put there after the next command. So
// the settle of meter_link.h begins with a selected device clear, which
// empties the meter's buffer, and watches the status for the quiet: a
// reply that comes ready meanwhile is read, dropped and cleared again.
//
// The run puts the meter in remote at the start (and after a reopen) and
// gives it back to local at the end (release()).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/cli/exchange_trace.h"
#include "gmlog/meter_link.h"
#include "platform/gpib_controller.h"

namespace gm::gmlog {

inline constexpr int kGpibMeterAddress = 15;
inline constexpr int kGpibControllerAddress = 3;

using ControllerOpener = std::function<std::unique_ptr<GpibController>()>;

class GpibMeterLink : public MeterLink {
 public:
  GpibMeterLink(std::unique_ptr<GpibController> controller, std::chrono::nanoseconds reply_timeout,
                ExchangeTrace& trace, MonotonicClock& clock, ControllerOpener opener = {});

  void wait_until(MonotonicClock::TimePoint when) override;
  std::optional<OsError> lost() const override;
  bool reopen() override;
  void release() override;
  std::string name() const override { return name_; }

 private:
  ExchangeResult attempt(std::string_view command, bool whole_echo) override;
  void drop_stale() override;
  bool heard_until(MonotonicClock::TimePoint until) override;
  std::chrono::nanoseconds reply_timeout() const override { return reply_timeout_; }
  // Polls until the status is `wanted`; false at the deadline or on a bus error.
  bool wait_for_status(std::uint8_t wanted, MonotonicClock::TimePoint deadline);
  void take_up();

  std::unique_ptr<GpibController> controller_;
  std::string name_;
  std::chrono::nanoseconds reply_timeout_;
  ExchangeTrace& trace_;
  ControllerOpener opener_;
  bool bus_lost_ = false;
};

}  // namespace gm::gmlog
