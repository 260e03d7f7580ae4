// Faults the simulated meter shows on purpose, all deterministic from the
// meter's seed.
//
// Commands are numbered from 1 in the order the meter takes them (every
// frame ended by CR counts, including ones it does not understand). A
// switched-off meter, or one silent from command n on, takes nothing in
// and answers nothing. Every other fault is a ReplyFaultRule: it hits the
// replies to the commands it selects (by number, by the start of their
// text, and by chance at `rate`).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace gm::meter {

enum class EepromSelect : std::uint8_t { kProbe = 0, kMeter = 1 };  // the digit in the command

struct RefusedAddress {
  int channel = 0;  // 1 to 3; 0 = every channel
  EepromSelect eeprom = EepromSelect::kMeter;
  int address = 0;  // 0 to 999
  bool operator==(const RefusedAddress&) const = default;
};

enum class ReplyFault : std::uint8_t {
  kStray,      // one character (`character`) ahead of the reply
  kShort,      // the reply's last character before the CR left out
  kLong,       // the reply's last character before the CR sent twice
  kDrop,       // the command is carried out but no reply is sent
  kSlow,       // the reply starts `delay` late
  kNoise,      // one reply character, chosen at random, replaced by a random byte
  kLineError,  // reply character `position` arrives with `line_errors` (in-process lines only)
  kRepeat,     // one reply digit, chosen at random, becomes another digit, and the same
               // digit takes that place in the next `repeats` replies too (a noise burst,
               // an adapter that garbles one bit pattern): damage no check of one reply
               // sees, and that a reading taken at once again repeats
  // Damage of the line or an adapter that changes a reply's value where no
  // check sees it (hidden_damage()): an EEPROM reply's value v becomes
  // (v + k) mod 256, a STATUS reply loses its probe bit; other replies
  // cannot be damaged so and are left alone.
  kSame,       // at independent strikes, with the same result each time one reply is
               // struck: k comes from the reply and the run (the meter's seed); a share
               // `hot` of the replies (picked the same way) is struck five times as often
  kBurst,      // a strike damages 1 to `length` adjacent replies (the number at random),
               // all by one k picked at random for the burst
  kProbeLoss,  // a STATUS reply loses its probe bit at `rate`
  kReask,      // a reply damaged by a random k; and whenever a reply to a command is
               // damaged in any way (by this or another rule), the same damaged reply is
               // sent again the next 1 to `repeats` times (at random) that exact command
               // is sent
};

struct ReplyFaultRule {
  ReplyFault kind = ReplyFault::kDrop;
  std::string command;                   // hits only commands starting with this text; empty = any
  std::uint64_t from = 1;                // first command number it may hit
  std::uint64_t count = 0;               // how many commands from `from` on it may hit; 0 = no end
  double rate = 1.0;                     // chance per selected reply, 0 to 1
  std::chrono::milliseconds delay{500};  // kSlow
  std::uint8_t character = '#';          // kStray
  std::size_t position = 0;         // kLineError: reply character, 0 = the first; cut to the CR
  std::uint8_t line_errors = 0x08;  // kLineError: kLsrParity, kLsrFraming, kLsrOverrun
  // kNoise: whether a digit may become another digit. Such damage shows in
  // no echo or value check (the protocol has no checksum); without it, all
  // noise is damage a careful reader can see.
  bool digit_to_digit = true;
  std::uint64_t repeats = 1;  // kRepeat: how many following replies get the same damage;
                              // kReask: the most times a damaged reply is sent again
  double hot = 0.2;           // kSame: the share of replies struck five times as often
  std::uint64_t length = 3;   // kBurst: the longest burst, in replies (at least 1)
};

// kSame: hot replies are struck this many times as often as the others.
inline constexpr double kHotFactor = 5.0;

// Damage no check of one reply can see, as the line or an adapter makes
// it: in `reply` (ended by its CR), an EEPROM reply's value v (positions
// 9-11, three digits) becomes (v + k) mod 256 for k in 1 to 255, a STATUS
// reply's flags character (position 5) loses the probe bit (2). False, and
// `reply` untouched, for every other reply and for a STATUS reply without
// the probe bit.
bool hidden_damage(std::string& reply, int k);

struct FaultPlan {
  bool switched_off = false;
  std::uint64_t silent_from = 0;  // 0 = never silent
  std::vector<RefusedAddress> refused;
  std::vector<ReplyFaultRule> replies;

  bool empty() const {
    return !switched_off && silent_from == 0 && refused.empty() && replies.empty();
  }
};

// Damage of a kRepeat rule still to come: the digit to put at `position`
// of each of the next `replies_left` replies.
struct RepeatedDamage {
  std::size_t position = 0;
  char digit = '0';
  std::uint64_t replies_left = 0;
};

// Starts the damage of a kRepeat rule on `reply` (ended by its CR): the
// digit at the place that `place` (0 to 1) picks among the reply's digits
// becomes another digit, picked by `change` (0 to 1). A reply without
// digits is left alone and nothing repeats.
RepeatedDamage start_repeated_damage(std::string& reply, std::uint64_t repeats, double place,
                                     double change);

// Puts the repeated digit into `reply` if damage is still to come and the
// reply has a digit at that place; counts the reply either way.
void apply_repeated_damage(RepeatedDamage& damage, std::string& reply);

// Whether `sent` differs from `meant` (a reply as the meter meant it) only
// in ways no check of the reply can see: the same length, and every
// character that differs a digit that became another digit. A reply with
// a stray character ahead of it, a line error or nothing at all is
// visibly damaged, and the caller says so by not asking. `short` and
// `long` on one reply give such damage too (063 becomes 066).
bool damage_is_hidden(const std::string& meant, const std::string& sent);

// "stray", "short", "long", "drop", "slow", "noise", "repeat", "same", "burst",
// "probe_loss", "reask", and for kLineError
// "parity", "framing", "overrun". Unknown names give false.
bool parse_reply_fault_kind(const std::string& name, ReplyFaultRule* rule);

// One rule from the command-line form "KIND[,key=value...]" with keys
// command, from, count, rate, delay_ms, char (one character), position,
// digits (yes or no: may noise turn a digit into another digit),
// repeats (how many replies after it repeat a kRepeat damage; the most
// re-sends of a kReask one), hot (kSame's share of hot replies, 0 to 1) and
// length (kBurst's longest burst, 1 or more),
// e.g. "noise,rate=0.05" or "stray,from=3,count=1,char=@". On a bad text
// returns false and sets *error to the reason.
bool parse_reply_fault(const std::string& text, ReplyFaultRule* rule, std::string* error);

// "CHANNEL:meter|probe:ADDRESS", channel 0 or * for every channel,
// e.g. "2:meter:58". On a bad text returns false and sets *error.
bool parse_refused_address(const std::string& text, RefusedAddress* refused, std::string* error);

}  // namespace gm::meter
