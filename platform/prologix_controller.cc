#include "platform/prologix_controller.h"

#include <string_view>

#include "platform/ie488_firmware.h"
#include "platform/interrupts.h"
#include "platform/line_input.h"
#include "platform/prologix_protocol.h"

namespace gm {

PrologixController::PrologixController(std::unique_ptr<SerialLine> line, std::string name,
                                       MonotonicClock& clock, PrologixTimeouts timeouts)
    : line_(std::move(line)), name_(std::move(name)), clock_(clock), timeouts_(timeouts) {}

std::optional<PrologixOpenFailure> PrologixController::open() {
  send_text("\n");  // ends whatever half line an earlier user left in the adapter
  send_text("++mode 1\n++auto 0\n++eos 3\n++eoi 1\n++eot_enable 0\n++read_tmo_ms " +
            std::to_string(timeouts_.adapter_read.count()) + "\n");
  drain();
  send_text("++ver\n");
  std::optional<std::string> version = answer_line(timeouts_.answer);
  if (line_->lost()) return PrologixOpenFailure{line_->lost(), {}};
  if (!version) return PrologixOpenFailure{std::nullopt, timeouts_.answer};
  version_ = *version;
  return std::nullopt;
}

// Reports nothing itself: callers find a failed send through line_->lost() afterwards.
void PrologixController::send_text(const std::string& text) {
  for (char c : text) {
    if (!line_->transmitter_empty()) line_->wait_for_transmitter(timeouts_.answer);
    line_->send(static_cast<std::uint8_t>(c));
  }
}

std::uint16_t PrologixController::failure_word() const {
  return line_->lost() ? kIe488AdapterLost : kIe488Ok;
}

std::uint16_t PrologixController::command(const std::string& line) {
  send_text(line + "\n");
  return failure_word();
}

// Sends ++addr only on a change, so repeated calls to one device cost no extra line.
void PrologixController::address(int address) {
  if (address == addressed_) return;
  send_text("++addr " + std::to_string(address) + "\n");
  addressed_ = address;
}

std::uint16_t PrologixController::addressed_command(int address, const std::string& line) {
  // The parameter hides the method of the same name, hence this->.
  this->address(address);
  return command(line);
}

void PrologixController::drain() {
  // Answers that came too late for their question must not be taken for
  // the answer to the next one.
  while (line_->receive()) {
  }
}

std::optional<std::string> PrologixController::answer_line(std::chrono::milliseconds timeout) {
  std::string text;
  const MonotonicClock::TimePoint deadline = clock_.now() + timeout;
  LineInput input(*line_);
  for (;;) {
    while (std::optional<ReceivedChar> c = line_->receive()) {
      if (c->value == '\n') {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
      }
      text += static_cast<char>(c->value);
    }
    if (clock_.now() >= deadline || line_->lost() || pending_interrupt()) return std::nullopt;
    clock_.wait_until(deadline, input);
  }
}

std::uint16_t PrologixController::system_controller(int /*my_address*/) {
  // The adapter keeps its own bus address; as controller it needs none from us.
  addressed_ = -1;
  return command("++mode 1\n++ifc");
}

std::uint16_t PrologixController::clear(int address) { return addressed_command(address, "++clr"); }
std::uint16_t PrologixController::remote(int address) {
  return addressed_command(address, "++llo");
}
std::uint16_t PrologixController::local(int address) { return addressed_command(address, "++loc"); }
std::uint16_t PrologixController::trigger(int address) {
  return addressed_command(address, "++trg");
}

// `status` is written only on success; on each error return it keeps the caller's value.
std::uint16_t PrologixController::serial_poll(int address, std::uint8_t& status) {
  if (line_->lost()) return kIe488AdapterLost;
  drain();
  // The address travels in the command, so addressed_ is neither used nor changed here.
  send_text("++spoll " + std::to_string(address) + "\n");
  std::optional<std::string> answer = answer_line(timeouts_.answer);
  if (line_->lost()) return kIe488AdapterLost;
  if (!answer) return kIe488AdapterTimeout;
  std::optional<std::uint8_t> byte = parse_serial_poll_answer(*answer);
  if (!byte) return kIe488AdapterProtocol;
  status = *byte;
  return kIe488Ok;
}

std::uint16_t PrologixController::output(int address, std::span<const std::uint8_t> data) {
  this->address(address);
  // With no data, prologix_data_line() would still produce a bare LF, so only the addressing is
  // done.
  if (data.empty()) return failure_word();
  send_text(prologix_data_line(data));
  return failure_word();
}

std::uint16_t PrologixController::enter(int address, std::span<std::uint8_t> buffer,
                                        std::size_t& received) {
  received = 0;
  if (line_->lost()) return kIe488AdapterLost;
  drain();
  this->address(address);
  send_text("++read 13\n");
  // The adapter gives up after its own read time-out; wait that long and
  // the usual time for an answer on top.
  const MonotonicClock::TimePoint deadline =
      clock_.now() + timeouts_.adapter_read + timeouts_.answer;
  LineInput input(*line_);
  while (received < buffer.size()) {
    if (std::optional<ReceivedChar> c = line_->receive()) {
      buffer[received++] = c->value;
      if (c->value == '\r') break;
      continue;
    }
    const MonotonicClock::TimePoint now = clock_.now();
    if (now >= deadline || line_->lost() || pending_interrupt()) break;
    // Once a reply has begun, the rest may take no longer than an answer.
    clock_.wait_until(received == 0 ? deadline : std::min(deadline, now + timeouts_.answer), input);
  }
  if (line_->lost()) return kIe488AdapterLost;
  // A reply cut short is handed over as it came: the caller's check fails it.
  return received == 0 ? kIe488AdapterTimeout : kIe488Ok;
}

}  // namespace gm
