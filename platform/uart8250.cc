#include "platform/uart8250.h"

#include <algorithm>

#include "platform/interrupts.h"

namespace gm {
namespace {

constexpr std::chrono::nanoseconds kFirstSleep = std::chrono::milliseconds(1);
constexpr std::chrono::nanoseconds kLongestSleep = std::chrono::milliseconds(32);

}  // namespace

Uart8250::Uart8250(SerialLine* line, std::chrono::nanoseconds poll_period)
    : line_(line),
      poll_period_(std::max(poll_period, std::chrono::nanoseconds(1))),
      first_sleep_(std::max(kFirstSleep, poll_period_)),
      longest_sleep_(std::max(kLongestSleep, poll_period_)),
      next_sleep_(first_sleep_) {}

void Uart8250::restart_pacing() {
  credit_ = 0;
  next_sleep_ = first_sleep_;
}

std::uint8_t Uart8250::read_register(int offset) {
  if (line_ == nullptr || offset < 0 || offset >= kUartRegisters) return 0xFF;
  if (offset == kUartLsr) return line_status();
  other_access_ = true;
  restart_pacing();
  if (offset != kUartRbr) return 0;
  if (!waiting_) waiting_ = line_->receive();
  if (waiting_) {
    last_received_ = waiting_->value;
    waiting_.reset();
  }
  return last_received_;
}

void Uart8250::write(int offset, std::uint8_t value) {
  if (line_ == nullptr || offset < 0 || offset >= kUartRegisters) return;
  other_access_ = true;
  restart_pacing();
  if (offset == kUartThr) line_->send(value);
}

std::uint8_t Uart8250::modem_status() {
  if (line_ == nullptr) return 0xFF;
  // While credit lasts the program is inside a run of empty polls that the
  // last sleep paid for: the lines are as they were then.
  if (!modem_status_ || credit_ == 0) modem_status_ = line_->modem_status();
  return *modem_status_;
}

std::uint8_t Uart8250::current_status() {
  if (!waiting_) waiting_ = line_->receive();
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
  std::uint8_t status = current_status();
  const bool idle = !(status & kLsrDataReady) || !(status & kLsrTxEmpty);
  if (!other_access_ && status == last_status_ && idle) status = pace(status);
  other_access_ = false;
  last_status_ = status;
  return status;
}

// One empty poll that finds no credit: sleep until something changes or
// the sleep is over, and turn the time slept into credit.
std::uint8_t Uart8250::pace(std::uint8_t status) {
  const auto sleep = next_sleep_;
  const auto start = std::chrono::steady_clock::now();
  if (pending_interrupt() == 0) {
    if (status & kLsrTxEmpty) {
      line_->wait_for_input(sleep);
    } else {
      line_->wait_for_transmitter(sleep);
    }
  }
  auto slept = std::chrono::steady_clock::now() - start;
  if (pending_interrupt() != 0) slept = std::max<decltype(slept)>(slept, sleep);
  const std::uint8_t now = current_status();
  if (now != status) {  // a character came or the transmitter emptied
    restart_pacing();
    return now;
  }
  credit_ = std::max<std::int64_t>(0, slept / poll_period_ - 1);
  next_sleep_ = std::min(sleep * 2, longest_sleep_);
  return now;
}

}  // namespace gm
