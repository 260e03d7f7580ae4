// The bytes a program has sent that the host's serial device has not yet
// taken, as both serial backends hold them (host/host_serial_posix.cc,
// host/host_serial_win32.cc).
//
// hold() gathers at most kSendHoldLimit bytes before the backend writes
// them, and while the host cannot take more (its queue full, a write in
// flight) at most kSendMaxUnsent wait, more than any command; later ones
// are dropped, as a full transmitter would drop them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gm {

inline constexpr std::size_t kSendHoldLimit = 256;
inline constexpr std::size_t kSendMaxUnsent = 4096;

class SendQueue {
 public:
  // Keeps `value` unless kSendMaxUnsent bytes already wait. True when
  // kSendHoldLimit or more wait: the backend writes them now.
  bool hold(std::uint8_t value) {
    if (bytes_.size() < kSendMaxUnsent) bytes_.push_back(value);
    return bytes_.size() >= kSendHoldLimit;
  }

  // No room for another byte: the transmitter reads busy.
  bool full() const { return bytes_.size() >= kSendMaxUnsent; }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

  // The host took the first `count` bytes (at most size()).
  void taken(std::size_t count) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  // Hands every byte to `out` (emptied first) for a write that stays in
  // flight; the queue is then empty and keeps gathering.
  void hand_over(std::vector<std::uint8_t>* out) {
    out->clear();
    out->swap(bytes_);
  }

  // Drops what waits: the device is lost.
  void clear() { bytes_.clear(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace gm
