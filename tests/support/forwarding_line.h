// A SerialLine that passes every call to another line, for fakes that
// change one behaviour of a real line and keep the rest (as a count of
// waits, or a failure from the nth read on):
//
//   class CountingLine : public ForwardingLine {
//    public:
//     using ForwardingLine::ForwardingLine;
//     void wait_for_input(std::chrono::nanoseconds t) override {
//       ++waits;
//       ForwardingLine::wait_for_input(t);
//     }
//     int waits = 0;
//   };
//
// Every method of SerialLine is forwarded here, the ones with a default
// too, so a fake can never fall back to a default the wrapped line does
// not use. The wrapped line must outlive the wrapper.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/serial_line.h"

namespace gm {

class ForwardingLine : public SerialLine {
 public:
  explicit ForwardingLine(SerialLine& target) : target_(target) {}

  void set_format(const LineFormat& format) override { target_.set_format(format); }
  std::optional<ReceivedChar> receive() override { return target_.receive(); }
  void wait_for_input(std::chrono::nanoseconds timeout) override {
    target_.wait_for_input(timeout);
  }
  bool transmitter_empty() override { return target_.transmitter_empty(); }
  void send(std::uint8_t value) override { target_.send(value); }
  void send_later(std::uint8_t value) override { target_.send_later(value); }
  void flush() override { target_.flush(); }
  std::optional<ReceivedChar> receive_buffered() override { return target_.receive_buffered(); }
  void wait_for_transmitter(std::chrono::nanoseconds timeout) override {
    target_.wait_for_transmitter(timeout);
  }
  std::uint8_t modem_status() override { return target_.modem_status(); }
  std::optional<OsError> lost() const override { return target_.lost(); }
  std::string name() const override { return target_.name(); }

 private:
  SerialLine& target_;
};

}  // namespace gm
