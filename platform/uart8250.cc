#include "platform/uart8250.h"

#include <algorithm>

#include "platform/interrupts.h"

namespace gm {
namespace {

// Longer than a character at 2400 baud and up, so that a reply coming a
// character at a time wakes each wait once, with the character, rather
// than just before it.
constexpr std::chrono::nanoseconds kFirstSleep = std::chrono::milliseconds(5);
constexpr std::chrono::nanoseconds kLongestSleep = std::chrono::milliseconds(32);

}  // namespace

Uart8250::Uart8250(SerialLine* line, std::chrono::nanoseconds poll_period)
    : line_(line),
      poll_period_(std::max(poll_period, std::chrono::nanoseconds(1))),
      first_sleep_(std::max(kFirstSleep, poll_period_)),
      longest_sleep_(std::max(kLongestSleep, poll_period_)),
      next_sleep_(first_sleep_) {}

void Uart8250::restart_pacing() {
  reset_sleeps();
  other_access_ = true;
}

void Uart8250::reset_sleeps() {
  credit_ = 0;
  next_sleep_ = first_sleep_;
}

std::uint8_t Uart8250::read_register(int offset) {
  if (line_ == nullptr || offset < 0 || offset >= kUartRegisters) return 0xFF;
  if (offset == kUartLsr) return line_status();
  restart_pacing();
  moving_data_ = false;
  if (offset != kUartRbr) return 0;
  if (!waiting_) waiting_ = line_->receive();
  if (waiting_) {
    last_received_ = waiting_->value;
    waiting_.reset();
    moving_data_ = true;
  }
  return last_received_;
}

void Uart8250::write(int offset, std::uint8_t value) {
  if (line_ == nullptr || offset < 0 || offset >= kUartRegisters) return;
  restart_pacing();
  moving_data_ = offset == kUartThr;
  if (moving_data_) line_->send_later(value);
}

std::uint8_t Uart8250::modem_status() {
  if (line_ == nullptr) return 0xFF;
  // While credit lasts the program is inside a run of empty polls that the
  // last sleep paid for: the lines are as they were then.
  if (!modem_status_ || credit_ == 0) modem_status_ = line_->modem_status();
  return *modem_status_;
}

std::uint8_t Uart8250::current_status(bool ask_device) {
  if (!waiting_) waiting_ = ask_device ? line_->receive() : line_->receive_buffered();
  std::uint8_t status = 0;
  if (waiting_) status = static_cast<std::uint8_t>(kLsrDataReady | waiting_->errors);
  if (line_->transmitter_empty()) status |= kLsrThrEmpty | kLsrTxEmpty;
  return status;
}

std::uint8_t Uart8250::line_status() {
  if (credit_ > 0) {
    --credit_;
    return last_status_;
  }
  // Right after a byte went out or was taken the program is moving data,
  // and what the process holds answers without a system call. A status read
  // that follows a status read is a program polling: what it sent must be
  // on its way, and the device is asked for what has come.
  const bool polling = !moving_data_;
  moving_data_ = false;
  if (polling) line_->flush();
  std::uint8_t status = current_status(false);
  const bool idle = !(status & kLsrDataReady) || !(status & kLsrTxEmpty);
  if (!other_access_ && status == last_status_ && idle) {
    status = pace(status);  // the kernel wait asks the device
  } else if (polling && !(status & kLsrDataReady)) {
    status = current_status(true);
  }
  other_access_ = false;
  last_status_ = status;
  return status;
}

// One empty poll that finds no credit: sleep until something changes or
// the sleep is over, and turn the sleep into credit. No clock is read: a
// wait that ends with nothing changed has slept its time out (or was cut
// short by a signal, which counts in full all the same), so a wake-up per
// arriving character costs the kernel wait and the read, nothing more.
std::uint8_t Uart8250::pace(std::uint8_t status) {
  const auto sleep = next_sleep_;
  if (pending_interrupt() == 0) {
    if (status & kLsrTxEmpty) {
      line_->wait_for_input(sleep);
    } else {
      line_->wait_for_transmitter(sleep);
    }
  }
  // The wait has taken in what arrived: the device need not be asked again.
  const std::uint8_t now = current_status(false);
  if (now != status) {  // a character came or the transmitter emptied
    reset_sleeps();
    return now;
  }
  credit_ = std::max<std::int64_t>(0, sleep / poll_period_ - 1);
  next_sleep_ = std::min(sleep * 2, longest_sleep_);
  return now;
}

}  // namespace gm
