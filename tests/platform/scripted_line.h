// A SerialLine that a test scripts: characters to receive, what was sent,
// a transmitter that can be held busy, and counts of the waits and of the
// reads that ask the device. Its waits sleep as a silent device would, so
// pacing sees real time pass. With holds_ set, send_later() keeps bytes in
// held_ until flush().
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_line.h"

namespace gm::testing {

class ScriptedLine : public SerialLine {
 public:
  void set_format(const LineFormat& format) override { formats_.push_back(format); }
  std::optional<ReceivedChar> receive() override {
    ++device_reads_;
    return receive_buffered();
  }
  std::optional<ReceivedChar> receive_buffered() override {
    if (incoming_.empty()) return std::nullopt;
    ReceivedChar c = incoming_.front();
    incoming_.pop_front();
    return c;
  }
  void wait_for_input(std::chrono::nanoseconds timeout) override {
    ++input_waits_;
    if (on_wait_) on_wait_(*this);
    if (incoming_.empty()) std::this_thread::sleep_for(timeout);
  }
  void wait_for_transmitter(std::chrono::nanoseconds timeout) override {
    ++transmitter_waits_;
    if (on_wait_) on_wait_(*this);
    if (!tx_empty_) std::this_thread::sleep_for(timeout);
  }
  bool transmitter_empty() override { return tx_empty_; }
  void send(std::uint8_t value) override { sent_.push_back(static_cast<char>(value)); }
  void send_later(std::uint8_t value) override {
    if (!holds_) return send(value);
    held_.push_back(static_cast<char>(value));
  }
  void flush() override {
    sent_ += held_;
    held_.clear();
  }
  std::optional<OsError> lost() const override { return lost_; }
  std::string name() const override { return "scripted"; }
  std::uint8_t modem_status() override { return modem_status_; }

  void arrive(std::uint8_t value, std::uint8_t errors = 0) { incoming_.push_back({value, errors}); }

  std::deque<ReceivedChar> incoming_;
  std::string sent_;
  bool holds_ = false;
  std::string held_;
  int device_reads_ = 0;
  std::vector<LineFormat> formats_;
  bool tx_empty_ = true;
  std::optional<OsError> lost_;
  std::uint8_t modem_status_ = 0;  // the 8250's modem status register: 0x80 DCD, 0x20 DSR, 0x10 CTS
  int input_waits_ = 0;
  int transmitter_waits_ = 0;
  std::function<void(ScriptedLine&)> on_wait_;  // runs at the start of each wait
};

}  // namespace gm::testing
