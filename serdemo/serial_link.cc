#include "serdemo/serial_link.h"

#include <cstring>
#include <string_view>

#include "common/gm_commands.h"
#include "platform/interrupts.h"

namespace gm::serdemo {
namespace {

void stop_if_interrupted() {
  if (pending_interrupt() != 0) throw Interrupted{};
}

}  // namespace

Serdemo::Serdemo(BiosSerial& bios, Console& console, ExchangeTrace& trace, std::string port_name,
                 std::int32_t poll_budget)
    : bios_(bios),
      console_(console),
      trace_(trace),
      port_name_(std::move(port_name)),
      poll_budget_(poll_budget) {}

std::uint16_t Serdemo::status() {
  stop_if_interrupted();
  return bios_.int14(kBiosComStatus, kCom1, 0);
}

bool Serdemo::wait_for_transmitter() {
  for (std::int32_t budget = poll_budget_; budget > 0; --budget) {
    if (status() & kStatusTxEmpty) return true;
  }
  return false;
}

void Serdemo::GM_tx(const char* command_string) {
  // The BIOS send result is not looked at: the status word before each
  // character is what tells the transmitter is ready.
  std::size_t length = std::strlen(command_string);
  outlen = static_cast<std::uint16_t>(length + 1);
  std::string framed = frame(command_string);
  for (char c : framed) {
    if (!wait_for_transmitter()) return;  // nothing more can go out; the reply will time out
    bios_.int14(kBiosComSend, kCom1, static_cast<std::uint8_t>(c));
  }
}

void Serdemo::discard_input(std::int32_t quiet_polls) {
  // A line that never goes quiet (a babbling device) must not hold the
  // program: the drain ends after one reply's poll budget in all.
  std::int32_t quiet = 0;
  for (std::int32_t polls = 0; quiet < quiet_polls && polls < poll_budget_; ++polls) {
    if ((status() & kStatusLineNibble) == 0) {
      ++quiet;
      continue;
    }
    bios_.int14(kBiosComReceive, kCom1, 0);
    quiet = 0;
  }
}

void Serdemo::GM_comm(const char* command_string) {
  inlen = 0;
  comm_error = 0;
  char last = '\0';
  std::int32_t budget = poll_budget_;
  GM_tx(command_string);
  while (last != kCr && budget-- > 0) {
    std::uint16_t nibble = status() & kStatusLineNibble;
    if (nibble == 0) continue;
    last = static_cast<char>(bios_.int14(kBiosComReceive, kCom1, 0) & 0xFF);
    // A character with an error bit, or one past the limit, ends the reply.
    if (inlen == kReplyLimit || (nibble & ~kStatusDataReady) != 0) {
      last = kCr;
      comm_error = static_cast<std::uint16_t>(comm_error | nibble);
    }
    GM_response[inlen++] = last;
    budget = poll_budget_;
  }
  GM_response[inlen] = '\0';
}

bool Serdemo::reply_checks(const char* command_string, std::uint8_t compare) const {
  std::size_t n = echo_compare_length(command_string, compare);
  return inlen == outlen && std::strncmp(command_string, GM_response, n) == 0 &&
         comm_error <= kStatusDataReady;
}

void Serdemo::print_diagnosis(const char* command_string, std::uint8_t compare) {
  std::size_t n = echo_compare_length(command_string, compare);
  if (comm_error > kStatusDataReady) {
    console_.printf("*** LINE ERROR = %04X ***\n", comm_error);
  } else if (GM_response[0] == '\0') {
    console_.printf(" *** TIMEOUT ERROR ***\n");
  } else if (inlen != outlen || std::strncmp(command_string, GM_response, n) != 0) {
    console_.printf(" *** RESPONSE ERROR ***\n");
  }
}

void Serdemo::record(const char* command_string, bool accepted) {
  trace_.record({port_name_, command_string, std::string_view(GM_response, inlen), inlen, outlen,
                 comm_error, accepted});
}

bool Serdemo::exchange_once(const char* command_string, std::uint8_t compare) {
  try {
    GM_comm(command_string);
  } catch (const Interrupted&) {
    record(command_string, false);  // the trace shows the exchange that was cut short
    throw;
  }
  bool accepted = reply_checks(command_string, compare);
  record(command_string, accepted);
  print_diagnosis(command_string, compare);
  // The reply as received, its CR included; the console shows a control
  // byte from the line as its glyph, so it never acts on the terminal.
  console_.printf("Command sent = %s\t GM response = %s\n", command_string, GM_response);
  return accepted;
}

void Serdemo::GM_setup(const char* command_string, std::uint8_t compare) {
  for (int exchange = 0; exchange < kExchangesPerCommand; ++exchange) {
    if (exchange_once(command_string, compare)) return;
  }
  console_.printf("Gaussmeter communications failure !\n");
  console_.sound(1000);
  console_.delay(500);
  console_.nosound();
}

}  // namespace gm::serdemo
