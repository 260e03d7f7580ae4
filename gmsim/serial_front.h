// The RS-232 front: the client's bytes go to the meter as they would
// over a serial cable, and its replies come back, paced at the client's
// line rate when pacing is on. When the instrument has its own line
// format and the client sets another, characters are garbled as on the
// wire. Line-error faults cannot be shown on a pseudo-terminal or a real
// line from here: the character goes out unmarked.
#pragma once

#include <memory>

#include "gmsim/meter_front.h"
#include "meter/sim_line.h"

namespace gm::gmsim {

class SerialFront : public MeterFront {
 public:
  // `port` names the line; waits go through `clock`, which must outlive
  // the front. The meter's exchange observer, if any, stays with it.
  SerialFront(meter::Gaussmeter meter, std::string port, MonotonicClock& clock);

  void from_client(std::string_view bytes) override;
  void to_client(std::string& out) override;
  std::optional<meter::TimePoint> next_due() override;
  void client_format(const LineFormat& format) override;
  void client_gone() override;

  meter::Gaussmeter& meter() { return line_.meter(); }

 private:
  // The in-process line does the crossing and the pacing; seen from here
  // its "PC" side is the client.
  meter::SimLine line_;
  std::optional<LineFormat> format_;
};

}  // namespace gm::gmsim
