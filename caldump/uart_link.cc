#include "caldump/uart_link.h"

#include <cstring>
#include <string_view>

#include "caldump/caldump.h"
#include "caldump/reply_check.h"
#include "platform/interrupts.h"

namespace gm::caldump {
namespace {

constexpr std::uint8_t kTransmitGate = 0x40;
constexpr std::uint8_t kLineNibble = 0x0F;

void stop_if_interrupted() {
  if (int signal_number = pending_interrupt(); signal_number != 0) throw Interrupted{signal_number};
}

// Waits for the transmit gate, then sends. False when the gate stayed shut
// for the whole poll budget.
bool send_gated(Caldump& cd, char c) {
  for (std::uint32_t budget = kPollBudget; budget > 0; --budget) {
    stop_if_interrupted();
    // A magnitude test, not bit 6 alone: a status with bit 7 set passes too.
    if (cd.port_io.in(cd.COMLSR) >= kTransmitGate) {
      cd.port_io.out(cd.COMTHR, static_cast<std::uint8_t>(c));
      return true;
    }
  }
  return false;
}

bool send_framed(Caldump& cd, const char* command_string) {
  if (!send_gated(cd, '\x1B')) return false;
  for (const char* p = command_string; *p != '\0'; ++p) {
    if (!send_gated(cd, *p)) return false;
  }
  return send_gated(cd, '\r');
}

void receive_reply(Caldump& cd) {
  std::uint32_t budget = kPollBudget;
  while (cd.inlen == 0 || cd.GM_response[cd.inlen - 1] != '\r') {
    if (budget == 0) return;
    --budget;
    stop_if_interrupted();
    std::uint8_t nibble = cd.port_io.in(cd.COMLSR) & kLineNibble;
    if (nibble == 0) continue;
    char c = static_cast<char>(cd.port_io.in(cd.COMRBR));
    // A full buffer or a character with a line error ends the reply here.
    if (cd.inlen == kResponseCapacity - 1 || nibble > 1) {
      c = '\r';
      cd.comm_error |= nibble;
    }
    cd.GM_response[cd.inlen++] = c;
    budget = kPollBudget;
  }
}

}  // namespace

void GM_comm(Caldump& cd, const char* command_string) {
  cd.inlen = 0;
  cd.comm_error = 0;
  bool sent = send_framed(cd, command_string);
  cd.outlen = static_cast<std::uint16_t>(std::strlen(command_string) + 1);
  // A command that could not go out gets no reply: it ends as a time-out.
  if (sent) receive_reply(cd);
  cd.GM_response[cd.inlen] = '\0';
}

void discard_input(Caldump& cd, std::uint32_t quiet_polls) {
  // A line that never goes quiet (a babbling device, or no UART at all,
  // whose status reads 0xFF) must not hold the program: the drain ends
  // after the reply budget of polls in all.
  std::uint32_t quiet = 0;
  for (std::uint32_t polls = 0; quiet < quiet_polls && polls < kPollBudget; ++polls) {
    stop_if_interrupted();
    if ((cd.port_io.in(cd.COMLSR) & kLineNibble) == 0) {
      ++quiet;
      continue;
    }
    cd.port_io.in(cd.COMRBR);
    quiet = 0;
  }
}

bool GM_attempt(Caldump& cd, const char* command_string, std::uint8_t compare) {
  GM_comm(cd, command_string);
  std::size_t length = compare == 1 ? cd.outlen - 1u : 3u;
  // strncmp on the stored reply: it stops at a NUL common to both.
  const std::string_view reply(cd.GM_response, cd.inlen);
  bool accepted = cd.inlen == cd.outlen &&
                  std::strncmp(command_string, cd.GM_response, length) == 0 && cd.comm_error <= 1 &&
                  reply_identifies_command(command_string, reply);
  cd.trace.record(
      {cd.port_name, command_string, reply, cd.inlen, cd.outlen, cd.comm_error, accepted});
  ++cd.attempts;
  if (!accepted) ++cd.refused_attempts;
  return accepted;
}

std::uint8_t GM_setup(Caldump& cd, const char* command_string, std::uint8_t compare) {
  for (int tries_left = kExchangeTries; tries_left > 0; --tries_left) {
    stop_if_interrupted();
    // What the failed attempt left on its way (a reply later than the
    // time-out, the rest of one cut by a CR or a line error) must not be
    // taken for the answer to the next one.
    if (tries_left != kExchangeTries) discard_input(cd, kQuietBeforeRetry);
    if (GM_attempt(cd, command_string, compare)) return 0;
  }
  return 1;
}

}  // namespace gm::caldump
