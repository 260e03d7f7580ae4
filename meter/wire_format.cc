/*
 * Turns sent characters into a queue of line levels, one entry per sender bit, and reads them back
 * with the reader's timing. send() and idle() append bits and then run decode(), which moves
 * finished characters to the list that take() empties. Positions are absolute, counted in sender
 * bits since construction, so base_ and hunt_ stay comparable while old bits are dropped from the
 * front.
 */
#include "meter/wire_format.h"

#include <cmath>

#include "platform/serial_line.h"

namespace gm::meter {
namespace {

int ones(unsigned value) {
  int count = 0;
  for (; value != 0; value >>= 1) count += static_cast<int>(value & 1u);
  return count;
}

int parity_bits(const LineFormat& f) { return f.parity == Parity::kNone ? 0 : 1; }

}  // namespace

std::int64_t character_time_ns(const LineFormat& format) {
  int baud = format.baud > 0 ? format.baud : 9600;
  // The 64-bit product comes before the division, which drops the fraction: 10 bits at 9600 baud
  // give 1,041,666 ns.
  return static_cast<std::int64_t>(format.bits_per_character()) * 1'000'000'000LL / baud;
}

WireDecoder::WireDecoder(const LineFormat& sender, const LineFormat& reader)
    : sender_(sender),
      reader_(reader),
      reader_bit_(static_cast<double>(sender.baud > 0 ? sender.baud : 9600) /
                  static_cast<double>(reader.baud > 0 ? reader.baud : 9600)) {}

void WireDecoder::send(std::uint8_t value) {
  unsigned data = value & ((1u << sender_.data_bits) - 1u);
  bits_.push_back(0);  // start bit
  for (int i = 0; i < sender_.data_bits; ++i) bits_.push_back((data >> i) & 1u);
  if (sender_.parity != Parity::kNone) {
    bool odd_ones = ones(data) % 2 == 1;
    // Even parity makes the count of ones even, odd parity makes it odd.
    bits_.push_back(sender_.parity == Parity::kEven ? odd_ones : !odd_ones);
  }
  for (int i = 0; i < sender_.stop_bits; ++i) bits_.push_back(1);
  decode();
}

void WireDecoder::idle() {
  double frame = reader_bit_ * (reader_.bits_per_character() + 1);
  // A character begun in the last bit still needs its stop sample on the line. A 10-bit reader
  // format at half the sender's rate gives 2 * 11 + 2 = 24 marks.
  auto count = static_cast<std::size_t>(std::ceil(frame)) + 2;
  for (std::size_t i = 0; i < count; ++i) bits_.push_back(1);
  decode();
}

std::vector<WireChar> WireDecoder::take() {
  std::vector<WireChar> taken;
  taken.swap(taken_);
  return taken;
}

int WireDecoder::level(double at) const {
  double index = std::floor(at) - base_;
  if (index < 0) return 1;
  if (index >= static_cast<double>(bits_.size())) return -1;
  return bits_[static_cast<std::size_t>(index)];
}

void WireDecoder::decode() {
  const int data_bits = reader_.data_bits;
  const int parity = parity_bits(reader_);
  for (;;) {
    // The reader waits for the line to go to space: a start bit.
    double end = base_ + static_cast<double>(bits_.size());
    double start = -1;
    for (double i = std::floor(hunt_); i < end; i += 1) {
      if (level(i) == 0) {
        // The last stop sample can fall inside a bit that is still space; the new character then
        // starts at that fraction, not at the bit's edge.
        start = i < hunt_ ? hunt_ : i;
        break;
      }
    }
    if (start < 0) {
      hunt_ = end;
      break;
    }
    // Middle of the stop bit: 9.5 bits after the start for 8 data bits, no parity and equal rates.
    // Once it is on the line the earlier samples are too, so none below reads -1.
    double stop_sample = start + reader_bit_ * (1.5 + data_bits + parity);
    if (level(stop_sample) < 0) {
      hunt_ = start;  // the rest of this character is not on the line yet
      break;
    }
    if (level(start + 0.5 * reader_bit_) != 0) {  // a glitch, not a start bit
      hunt_ = start + 0.5 * reader_bit_;
      continue;
    }
    unsigned value = 0;
    for (int k = 0; k < data_bits; ++k) {
      if (level(start + reader_bit_ * (1.5 + k)) == 1) value |= 1u << k;
    }
    WireChar c{static_cast<std::uint8_t>(value), 0};
    if (parity != 0) {
      int total = ones(value) + level(start + reader_bit_ * (1.5 + data_bits));
      bool ok = reader_.parity == Parity::kEven ? total % 2 == 0 : total % 2 == 1;
      if (!ok) c.errors |= kLsrParity;
    }
    if (level(stop_sample) != 1) c.errors |= kLsrFraming;
    taken_.push_back(c);
    hunt_ = stop_sample;
  }
  // Bits the reader has passed are of no more use.
  while (!bits_.empty() && base_ + 1 < std::floor(hunt_)) {
    bits_.pop_front();
    base_ += 1;
  }
}

}  // namespace gm::meter
