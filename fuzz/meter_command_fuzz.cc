// The simulated meter's command parser fed arbitrary bytes, all of them
// before any output is taken. Whatever they are, every reply is one line
// ended by its CR, and the meter's output stays within its limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "meter/gaussmeter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gm::meter::Gaussmeter meter(gm::meter::builtin_sample_instrument());
  const gm::meter::TimePoint t0{};
  // Most commands need test mode: half the inputs start in it.
  if (size > 0 && (data[0] & 1)) meter.receive(std::string_view("\x1BTEST\r"), t0);
  // Nothing is taken until every byte is in, so the queue meets its limit
  // whenever the input asks for more than it holds.
  meter.receive(std::string_view(reinterpret_cast<const char*>(data), size), t0);
  std::size_t queued = 0;
  bool at_reply_end = true;
  while (meter.has_output()) {
    gm::meter::SentByte byte = meter.take_output();
    ++queued;
    if (byte.end != (byte.value == '\r')) std::abort();
    at_reply_end = byte.end;
  }
  // A reply that did not fit went whole: none is left cut short.
  if (queued > gm::meter::kOutputLimit || !at_reply_end) std::abort();
  return 0;
}
