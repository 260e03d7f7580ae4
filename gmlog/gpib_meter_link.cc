/*
 * Talks to the meter through a GPIB controller, using the status byte from a serial poll to know
 * when to send and when to read. An attempt clears out old replies, waits for status 0, sends and
 * triggers, waits for kReplyReady and reads. wait_for_status() is the common step, and a
 * controller that stops answering there sets bus_lost_, which lost() reports until reopen()
 * succeeds.
 */
#include "gmlog/gpib_meter_link.h"

#include <array>
#include <vector>

#include "common/gm_commands.h"
#include "platform/ie488_firmware.h"
#include "platform/interrupts.h"

namespace gm::gmlog {
namespace {

using TimePoint = MonotonicClock::TimePoint;
constexpr std::uint8_t kReplyReady = 64;

}  // namespace

// The controller must not be null. Its name is copied because lost() and the trace still need it
// when reopen() has left no controller.
GpibMeterLink::GpibMeterLink(std::unique_ptr<GpibController> controller,
                             std::chrono::nanoseconds reply_timeout, ExchangeTrace& trace,
                             MonotonicClock& clock, ControllerOpener opener)
    : MeterLink(clock),
      controller_(std::move(controller)),
      name_(controller_->name()),
      reply_timeout_(reply_timeout),
      trace_(trace),
      opener_(std::move(opener)) {
  take_up();
}

void GpibMeterLink::take_up() {
  controller_->system_controller(kGpibControllerAddress);
  controller_->remote(kGpibMeterAddress);
}

std::optional<OsError> GpibMeterLink::lost() const {
  if (!controller_) return OsError{"open " + name_, 0, "not open"};
  if (std::optional<OsError> error = controller_->lost()) return error;
  if (bus_lost_) return OsError{"talk to " + name_, 0, "the controller stopped answering"};
  return std::nullopt;
}

// The old controller is let go before the opener runs, so the two are never held together. With no
// opener the link cannot come back.
bool GpibMeterLink::reopen() {
  if (!opener_) return false;
  controller_.reset();
  controller_ = opener_();
  if (!controller_) return false;
  bus_lost_ = false;
  take_up();
  return true;
}

void GpibMeterLink::release() {
  // Asking lost() first also covers the case of no controller at all.
  if (!lost()) controller_->local(kGpibMeterAddress);
}

void GpibMeterLink::wait_until(TimePoint when) { clock_.sleep_until(when); }

// Polls at least once even when the deadline has passed, so a deadline of now is a single look.
bool GpibMeterLink::wait_for_status(std::uint8_t wanted, TimePoint deadline) {
  for (;;) {
    std::uint8_t status = 0;
    std::uint16_t error = controller_->serial_poll(kGpibMeterAddress, status);
    if (error == kIe488AdapterLost) {
      bus_lost_ = true;
      return false;
    }
    // The whole byte must match: kReplyReady with another bit set is not taken as ready.
    if (error == kIe488Ok && status == wanted) return true;
    if (clock_.now() >= deadline) return false;
  }
}

void GpibMeterLink::drop_stale() {
  // A clear the meter does not take changes nothing: the status watch of
  // the settle still sees its reply come.
  controller_->clear(kGpibMeterAddress);
}

// The reply is read only to take it off the bus; the result says that one came, not what it held.
bool GpibMeterLink::heard_until(TimePoint until) {
  if (!wait_for_status(kReplyReady, until)) return false;
  std::array<std::uint8_t, 50> buffer{};
  std::size_t received = 0;
  controller_->enter(kGpibMeterAddress, buffer, received);
  return true;
}

ExchangeResult GpibMeterLink::attempt(std::string_view command, bool whole_echo) {
  ExchangeResult result;
  std::array<std::uint8_t, 50> buffer{};
  std::size_t received = 0;
  // A reply still waiting (a late one) is read and dropped first.
  for (int i = 0; i < 4 && wait_for_status(kReplyReady, clock_.now()); ++i) {
    controller_->enter(kGpibMeterAddress, buffer, received);
  }
  TimePoint sent = clock_.now();
  TimePoint deadline = sent + reply_timeout_;
  std::string reply;
  bool ended = false;
  // One deadline covers the wait to send and the wait for the reply, so a slow start leaves less
  // time for the answer.
  if (wait_for_status(0, deadline)) {
    const std::string text = frame(command);
    const std::vector<std::uint8_t> framed(text.begin(), text.end());
    if (controller_->output(kGpibMeterAddress, framed) == kIe488Ok &&
        controller_->trigger(kGpibMeterAddress) == kIe488Ok &&
        wait_for_status(kReplyReady, deadline) &&
        controller_->enter(kGpibMeterAddress, buffer, received) == kIe488Ok) {
      // The reply ends at the first CR and the rest is dropped. Without a CR the text is kept but
      // the outcome is kNoReply.
      for (std::size_t i = 0; i < received && !ended; ++i) {
        if (buffer[i] == kCr) {
          ended = true;
        } else {
          reply += static_cast<char>(buffer[i]);
        }
      }
    }
  }
  result.round_trip = clock_.now() - sent;
  result.reply = reply;
  if (lost()) {
    result.outcome = Outcome::kLost;
  } else if (!ended) {
    result.outcome = Outcome::kNoReply;
  } else {
    bool checks = reply_echoes(command, reply, whole_echo);
    result.outcome = checks ? Outcome::kAnswered : Outcome::kWrongReply;
    // Another reply already waiting behind this one means the text read cannot be relied on as
    // this command's answer, even though it checks.
    if (checks && wait_for_status(kReplyReady, clock_.now())) {
      result.outcome = Outcome::kNotTheAnswer;
    }
  }
  trace_.record({name_, command, reply + (ended ? "\r" : ""),
                 static_cast<unsigned>(reply.size() + (ended ? 2 : 0)),
                 static_cast<unsigned>(command.size() + 2), 0u,
                 result.outcome == Outcome::kAnswered});
  return result;
}

}  // namespace gm::gmlog
