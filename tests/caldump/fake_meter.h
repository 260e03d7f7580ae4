// Test doubles for caldump's services: a meter behind a COM port's UART
// registers (PortIo) and a BIOS that records its calls. The clock and the
// trace are tests/support's RecordingClock and RecordingTrace.
//
// FakeMeter takes each framed command (ESC text CR) written to the
// transmit register and queues the reply its handler gives; the line
// status register shows data ready while reply bytes wait. Unless a test
// sets its own handler, it plays a three-channel meter: TEST and TESX are
// echoed, STATUS answers with `flags[channel]` at position 5, EEPROM_READ
// with the byte of `meter_eeprom[channel]` or `probe_eeprom[channel]`.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/bios_serial.h"
#include "platform/port_io.h"
#include "tests/support/recording_clock.h"
#include "tests/support/recording_trace.h"

namespace gm::caldump {

// Flags of a STATUS reply.
inline constexpr std::uint8_t kAbsent = 0x00;
inline constexpr std::uint8_t kChannelOnly = 0x04;
inline constexpr std::uint8_t kWithProbe = 0x06;

class FakeMeter : public PortIo {
 public:
  using Image = std::map<int, std::uint8_t>;  // address -> byte; unlisted addresses read 0
  using Handler = std::function<std::string(const std::string& command)>;

  explicit FakeMeter(std::uint16_t base = 0x3F8) : base_(base) {}

  std::uint8_t in(std::uint16_t port) override;
  void out(std::uint16_t port, std::uint8_t value) override;

  // The replies for `command` (text without framing), CR included.
  std::string meter_reply(const std::string& command);

  // Setting a handler replaces the meter model.
  Handler handler;
  std::array<std::uint8_t, 3> flags = {kAbsent, kAbsent, kAbsent};
  std::array<Image, 3> meter_eeprom;
  std::array<Image, 3> probe_eeprom;
  // EEPROM_READ commands ("$*ER11056000") that the meter refuses with 'E'.
  std::vector<std::string> refuse;
  // Line status bits for the reply character at that index, on every reply.
  std::map<std::size_t, std::uint8_t> reply_errors;
  // Line status for a poll when nothing waits; 0x60 = transmitter empty.
  std::uint8_t idle_status = 0x60;

  std::vector<std::string> commands;  // every command received, in order
  std::string raw_sent;               // every byte written to the transmit register
  long status_reads = 0;

 private:
  struct Rx {
    std::uint8_t value;
    std::uint8_t errors;
  };
  std::uint16_t base_;
  std::string frame_;
  std::deque<Rx> pending_;
};

// Stores a little-endian float or word into an image.
void put_float(FakeMeter::Image& image, int address, float value);
void put_word(FakeMeter::Image& image, int address, std::uint16_t value);

class RecordingBios : public BiosSerial {
 public:
  std::uint16_t int14(std::uint8_t service, std::uint16_t port, std::uint8_t al) override {
    calls.push_back({service, port, al});
    return 0x6000;
  }
  struct Call {
    std::uint8_t service;
    std::uint16_t port;
    std::uint8_t al;
  };
  std::vector<Call> calls;
};

}  // namespace gm::caldump
