// A front of the simulated meter in the gmsim server: what turns the bytes
// a client sends over the server's line (a pseudo-terminal, a serial
// device, a socket) into the meter model's input, and its replies back.
//
// The plain RS-232 front (serial_front.h) passes bytes straight through;
// a GPIB controller emulation is another front on the same model and the
// same plumbing (server_link.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meter/gaussmeter.h"
#include "platform/line_format.h"

namespace gm::gmsim {

class MeterFront {
 public:
  virtual ~MeterFront() = default;

  // Bytes the client sent, as they arrived now.
  virtual void from_client(std::string_view bytes) = 0;

  // Appends to `out` every byte due for the client by now.
  virtual void to_client(std::string& out) = 0;

  // When the next byte for the client falls due; nullopt when none waits.
  virtual std::optional<meter::TimePoint> next_due() = 0;

  // The line format the client has set, where the line shows it (a
  // pseudo-terminal); called before each round of the server loop.
  virtual void client_format(const LineFormat& format) { (void)format; }

  // The client closed the line: drop what it half sent and what it will
  // not read.
  virtual void client_gone() = 0;
};

}  // namespace gm::gmsim
