// The command link to the gaussmeter by direct access to the selected
// COM port's UART registers: GM_comm makes one exchange, GM_setup repeats
// it until the reply is acceptable, at most 10 times.
//
// Everything is polled. A reply ends at its own CR, at its 80th character
// (stored as CR), at the first character that carries a line error (stored
// as CR, its error bits ORed into comm_error), or after 1,000,000
// consecutive empty polls. The transmit gate before each character sent
// waits for a line status of 0x40 or more, at most the same 1,000,000
// polls; a gate that never opens (a stalled or flow-controlled device) ends
// the exchange like a reply that timed out, with nothing received.
//
// An interrupt (SIGINT, SIGTERM, SIGHUP) is seen at the next poll or
// attempt: the exchange stops and Interrupted is thrown, the flag left set.
#pragma once

#include <cstdint>

namespace gm::caldump {

struct Caldump;

inline constexpr std::uint32_t kPollBudget = 1'000'000;
inline constexpr int kExchangeTries = 10;
inline constexpr std::uint16_t kResponseCapacity = 80;  // characters, the final CR included
// Status polls without a character that mark the line as quiet: about 50
// ms at the default poll period, some 48 character times at 9600 baud.
inline constexpr std::uint32_t kQuietBeforeRetry = 50'000;

// The link's registers and the record of the last exchange.
struct UartLinkState {
  std::uint16_t COMRBR = 0x3F8;                  // receive buffer register: base + 0
  std::uint16_t COMTHR = 0x3F8;                  // transmit holding register: base + 0
  std::uint16_t COMLSR = 0x3FD;                  // line status register: base + 5
  char GM_response[kResponseCapacity + 1] = {};  // the last reply as received, then a NUL
  std::uint16_t inlen = 0;      // characters stored in GM_response, the CR included
  std::uint16_t outlen = 0;     // length of the last command + 1 (the CR; not the ESC)
  std::uint8_t comm_error = 0;  // line nibbles of the characters that ended the reply by force
  std::uint32_t attempts = 0;   // exchanges made by GM_attempt in this run
  std::uint32_t refused_attempts = 0;  // of them, those whose reply was not accepted
};

// Thrown by the link when an interrupt is pending; `signal_number` says which.
struct Interrupted {
  int signal_number;
};

// Sends ESC, `command_string` (NUL-terminated, unframed), CR, and receives
// one reply into GM_response; sets outlen, inlen and comm_error.
void GM_comm(Caldump& cd, const char* command_string);

// One exchange of `command_string`, recorded in the exchange trace; true
// when its reply is accepted by the test GM_setup applies. Nothing is
// drained before it.
bool GM_attempt(Caldump& cd, const char* command_string, std::uint8_t compare);

// Reads and drops what the line brings until `quiet_polls` status polls
// in a row find nothing, or kPollBudget polls have gone by: the rest of a
// reply that a failed attempt or an interrupt cut short, which the next
// command would otherwise take for its own.
void discard_input(Caldump& cd, std::uint32_t quiet_polls);

// Up to 10 exchanges of `command_string` until one is accepted: inlen ==
// outlen, the first (compare == 1 ? whole command : 3) characters equal to
// the command's, comm_error <= 1, and for STATUS and EEPROM_READ the reply
// identifies the command (reply_check.h). Before each repeated exchange the
// line is drained until it has been quiet for kQuietBeforeRetry polls.
// Returns 0 on success, 1 when none was accepted. Each attempt is recorded
// in the exchange trace.
std::uint8_t GM_setup(Caldump& cd, const char* command_string, std::uint8_t compare);

}  // namespace gm::caldump
