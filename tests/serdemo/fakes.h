// Test doubles for serdemo: a meter played through the BIOS serial
// services, a keyboard and screen that record. The clock and the trace are
// tests/support's RecordingClock and RecordingTrace.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/bios_serial.h"
#include "platform/console_device.h"
#include "tests/support/recording_clock.h"
#include "tests/support/recording_trace.h"
#include "tests/support/screen_model.h"

namespace gm::serdemo::testing {

// One character the meter sends, with the line nibble (0x0100 data ready
// plus error bits) that the status word shows while it waits; `gap` empty
// status polls come before it.
struct ReplyChar {
  char value;
  std::uint16_t nibble = 0x0100;
  long gap = 0;
};
std::vector<ReplyChar> clean(const std::string& text);

// The far end of COM1 behind INT 14h. Each framed command (ESC text CR)
// is handed to `answer`, whose characters are then received one by one.
// Sending while the status last read showed a busy transmitter, or on any
// port but COM1, is a test failure.
class ScriptedMeter : public BiosSerial {
 public:
  std::uint16_t int14(std::uint8_t service, std::uint16_t port, std::uint8_t al) override;

  std::function<std::vector<ReplyChar>(const std::string& command)> answer;
  // Status polls the transmitter stays busy after each character sent;
  // a negative value keeps it busy for ever.
  int busy_polls_after_send = 0;
  // Called when the program has received the last character of a reply.
  std::function<void(const std::string& command)> on_reply_taken;

  std::vector<std::string> commands;     // command texts, in order
  std::string sent;                      // every byte sent
  std::vector<std::uint8_t> init_bytes;  // service 0 parameter bytes
  std::vector<std::string> events;       // "init", then the command texts

 private:
  std::string framing_;
  std::deque<ReplyChar> reply_;
  int busy_ = 0;
  bool told_empty_ = false;
};

// A keyboard and a terminal screen: what is written goes to an 80x25
// screen model and is recorded as text, a clear screen as "<CLS>"; keys
// come from `waiting`,
// and when read_key() finds none the next batch of `typed` arrives, as if
// the person pressed keys while the program waited. With neither left and
// `at_eof` set the keyboard is at end of file: a key always waiting.
class RecordingDevice : public ConsoleDevice {
 public:
  void write(std::string_view bytes) override;
  bool is_terminal() const override { return true; }
  bool utf8() const override { return true; }
  ScreenSize size() const override { return {}; }
  bool key_waiting() override;
  int read_key() override;
  void bell() override { ++bells; }

  ScreenModel screen;
  std::string output;
  std::deque<int> waiting;
  std::deque<std::string> typed;
  bool at_eof = false;
  int bells = 0;
  // For each key read: the end of the output's last line at that moment,
  // which tells the prompt the program waited behind.
  std::vector<std::string> read_behind;
  std::vector<int> keys_read;
};

}  // namespace gm::serdemo::testing
