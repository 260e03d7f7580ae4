#include "gmsim/serial_front.h"

namespace gm::gmsim {

SerialFront::SerialFront(meter::Gaussmeter meter, std::string port, MonotonicClock& clock)
    : line_(std::move(meter), std::move(port), clock) {}

void SerialFront::from_client(std::string_view bytes) {
  // All of them arrived now: the meter takes them in one go unless pacing
  // gives each its own time on the line.
  for (char c : bytes) line_.send_later(static_cast<std::uint8_t>(c));
  line_.flush();
}

void SerialFront::to_client(std::string& out) {
  while (auto c = line_.receive()) out += static_cast<char>(c->value);
}

std::optional<meter::TimePoint> SerialFront::next_due() { return line_.next_arrival(); }

void SerialFront::client_format(const LineFormat& format) {
  // Setting the same format again would cut a character in flight.
  if (format_ && *format_ == format) return;
  format_ = format;
  line_.set_format(format);
}

void SerialFront::client_gone() { line_.hang_up(); }

}  // namespace gm::gmsim
