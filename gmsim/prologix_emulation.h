// gmsim's "++" GPIB controller: the adapter's side of the protocol in
// front of the simulated meter, which sits at bus address 15. Transport
// free: the server (prologix_server.h) feeds it the host's bytes and sends
// back what it answers.
//
// Host lines end with an unescaped CR or LF. A line starting "++" is an
// adapter command; any other line is data for the addressed device, with
// ESC protecting the next byte (CR, LF, ESC and '+' must be protected).
// Like a real controller it takes the line as it comes: an unprotected CR
// in the data ends the line there, so the meter never sees the command's
// own CR and does not answer. Data is delivered with the ++eos terminator
// (0 CR LF, 1 CR, 2 LF, 3 none) and only in controller mode (++mode 1).
//
// Commands: ++mode, ++addr (0-30), ++auto (0/1: with 1 a read follows each
// data line), ++eoi, ++eos, ++eot_enable, ++eot_char, ++read_tmo_ms
// (1-3000), ++read [eoi|CHAR], ++spoll [ADDR], ++srq, ++trg [ADDR...],
// ++clr, ++ifc, ++llo, ++loc, ++ver, ++rst, ++savecfg. A setting given
// without its value (++addr, ++mode, ++auto, ++eoi, ++eos, ++eot_enable,
// ++eot_char, ++read_tmo_ms) is a query, answered by the value in force
// and CR LF, as the adapter does. An unknown command or
// an argument out of range is ignored, as the adapter does, and noted in
// complaints(). Nobody answers at an address other than 15: a poll or a
// read there gives nothing, data there is lost.
//
// The meter's status byte is 64 from a trigger until its reply has been
// read, once the reply is due; else 0.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gmsim/meter_front.h"
#include "meter/gaussmeter.h"
#include "platform/monotonic_clock.h"

namespace gm::gmsim {

// The adapter's settings, each a whole number that "++NAME VALUE" sets
// within its range and "++NAME" asks for.
struct PrologixSettings {
  int mode = 1;           // ++mode: 1 controller, 0 device
  int addr = 0;           // ++addr: the device addressed, 0 to 30
  int auto_read = 1;      // ++auto: 1 reads after each data line
  int eoi = 1;            // ++eoi: EOI with the last byte sent
  int eos = 0;            // ++eos: data ends 0 CR LF, 1 CR, 2 LF, 3 nothing
  int eot_enable = 0;     // ++eot_enable: eot_char after a byte with EOI
  int eot_char = '\n';    // ++eot_char: 0 to 255
  int read_tmo_ms = 500;  // ++read_tmo_ms: the read time-out, 1 to 3000 ms
};

class PrologixEmulation : public MeterFront {
 public:
  static constexpr int kMeterAddress = 15;

  // As a front, the emulation reads the time on `clock`; both must outlive it.
  PrologixEmulation(meter::Gaussmeter& meter, MonotonicClock& clock)
      : meter_(meter), clock_(clock) {}

  // Takes bytes from the host; returns the bytes to send back now.
  std::string receive(std::string_view bytes, meter::TimePoint now);
  // Continues a read in progress; returns the bytes to send back now.
  std::string poll(meter::TimePoint now);
  // When poll() should next be called, or nullopt when nothing is pending.
  std::optional<meter::TimePoint> next_wakeup() const;
  // The host went away: a half line and a read in progress are dropped.
  void reset_host();

  // As a front of the gmsim server (meter_front.h), on its clock.
  void from_client(std::string_view bytes) override;
  void to_client(std::string& out) override;
  std::optional<meter::TimePoint> next_due() override;
  void client_gone() override { reset_host(); }

  // What it ignored, oldest first ("unknown command ++foo").
  const std::vector<std::string>& complaints() const { return complaints_; }
  bool remote() const { return remote_; }
  bool locked_out() const { return locked_out_; }

 private:
  std::string take_line(std::string line, meter::TimePoint now);
  std::string command(std::string_view text, meter::TimePoint now);
  // The commands that are not settings; each answers into *answer and is
  // false for a bad argument. std::nullopt: no such command.
  std::optional<bool> action(std::string_view word, std::string_view argument,
                             std::string_view rest, meter::TimePoint now, std::string* answer);
  bool read_command(std::string_view argument, meter::TimePoint now);
  bool spoll_command(std::string_view argument, meter::TimePoint now, std::string* answer);
  bool trg_command(std::string_view argument, std::string_view rest);
  std::chrono::milliseconds read_timeout() const;
  void data(const std::string& line, meter::TimePoint now);
  void start_read(std::optional<std::uint8_t> until, meter::TimePoint now);
  void complain(std::string what);
  std::uint8_t status(meter::TimePoint now) const;

  meter::Gaussmeter& meter_;
  MonotonicClock& clock_;
  std::string line_;
  bool escaped_ = false;
  bool line_has_escape_ = false;
  PrologixSettings settings_;
  bool remote_ = false;
  bool locked_out_ = false;
  bool triggered_ = false;
  // A read in progress: until EOI (nullopt) or this byte, until the deadline.
  bool reading_ = false;
  std::optional<std::uint8_t> read_until_;
  meter::TimePoint read_deadline_;
  std::vector<std::string> complaints_;
  std::string outbox_;  // answers not yet handed to the front's client
};

}  // namespace gm::gmsim
