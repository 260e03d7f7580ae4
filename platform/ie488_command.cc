/*
 * Turns one command text into an Ie488Command: the text is matched against a table of words, and
 * the matching entry says which argument syntax reads the rest. The take functions work on a view
 * passed by reference and cut what they accept off its front, so a parser calls them in the order
 * of the syntax. A failure at any step rejects the whole text, and the partly filled command is
 * dropped. Words and keys match in upper case only, and blanks are not skipped.
 */
#include "platform/ie488_command.h"

#include <cctype>
#include <string>

namespace gm {
namespace {

enum class Args { kNone, kDevice, kTransfer, kConfig, kSyscon };

struct Word {
  const char* text;  // with its trailing blank when arguments follow
  Ie488Op op;
  Args args;
};

// No word here is the beginning of another, so at most one entry fits a text and the order of
// entries does not matter.
constexpr Word kWords[] = {
    {"ABORT", Ie488Op::kAbort, Args::kNone},
    {"CLEAR ", Ie488Op::kClear, Args::kDevice},
    {"CONFIG ", Ie488Op::kConfig, Args::kConfig},
    {"ENTER ", Ie488Op::kEnter, Args::kTransfer},
    {"EOI ", Ie488Op::kEoi, Args::kTransfer},
    {"LOCAL ", Ie488Op::kLocal, Args::kDevice},
    {"LOCKOUT ", Ie488Op::kLockout, Args::kDevice},
    {"OUTPUT ", Ie488Op::kOutput, Args::kTransfer},
    {"PARPOL", Ie488Op::kParpol, Args::kNone},
    {"PASCTL ", Ie488Op::kPasctl, Args::kDevice},
    {"PPCONF ", Ie488Op::kPpconf, Args::kDevice},
    {"PPUNCF ", Ie488Op::kPpuncf, Args::kDevice},
    {"REMOTE ", Ie488Op::kRemote, Args::kDevice},
    // REQUEST keeps a blank although nothing follows it.
    {"REQUEST ", Ie488Op::kRequest, Args::kNone},
    {"RXCTL", Ie488Op::kRxctl, Args::kNone},
    {"STATUS ", Ie488Op::kStatus, Args::kDevice},
    {"SYSCON ", Ie488Op::kSyscon, Args::kSyscon},
    {"TRIGGER ", Ie488Op::kTrigger, Args::kDevice},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes 1 to `max_digits` decimal digits from the front of `text`.
std::optional<int> take_number(std::string_view& text, std::size_t max_digits) {
  // Digits past the limit stay in the text: "150" with a limit of 2 gives 15 and leaves "0", which
  // the caller's check for leftovers then refuses. The limit also keeps the value far from
  // overflowing an int.
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < max_digits && is_digit(text[n])) {
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// A mismatch leaves the text untouched, so callers can try one prefix after another. A text
// shorter than the prefix just compares unequal.
bool take(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "5" and "05" both give 5. A refused address such as 31 has already been cut off the text, so the
// caller must give up then.
std::optional<int> take_address(std::string_view& text) {
  std::optional<int> address = take_number(text, 2);
  if (!address || *address > 30) return std::nullopt;
  return address;
}

std::optional<int> take_hex(std::string_view& text) {
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < 4 && std::isxdigit(static_cast<unsigned char>(text[n]))) {
    char c = text[n];
    // Setting bit 0x20 turns a capital letter into its small one, so 'B' and 'b' both give 11.
    // "300" runs through 3 and 48 to 768.
    value = value * 16 + (is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    ++n;
  }
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// "MAD=03,CIC=1,NOB=1,BA0=&H300": each key once at most, in any order.
bool parse_syscon(std::string_view text, Ie488Command& command) {
  while (!text.empty()) {
    std::optional<int> value;
    if (take(text, "MAD=")) {
      value = take_address(text);
      if (value) command.my_address = *value;
    } else if (take(text, "CIC=")) {
      value = take_number(text, 1);
      if (value && *value > 1) return false;
      if (value) command.controller_in_charge = *value;
    } else if (take(text, "NOB=")) {
      value = take_number(text, 1);
      if (value) command.boards = *value;
    } else if (take(text, "BA0=")) {
      value = take(text, "&H") ? take_hex(text) : take_number(text, 4);
      if (value) command.io_base = *value;
    }
    // Catches an unknown key as well as a bad number, since neither sets a value.
    if (!value) return false;
    // A comma must separate two items; one at the very end is refused.
    if (!text.empty() && (!take(text, ",") || text.empty())) return false;
  }
  return true;
}

bool parse_arguments(Args args, std::string_view text, Ie488Command& command) {
  switch (args) {
    case Args::kNone:
      return text.empty();
    case Args::kDevice: {
      std::optional<int> device = take_address(text);
      if (!device) return false;
      command.device = *device;
      return text.empty();
    }
    case Args::kTransfer: {
      std::optional<int> device = take_address(text);
      if (!device || !take(text, "[$%,0,")) return false;
      command.device = *device;
      // The length is tested first, which makes the four index reads valid.
      if (text.size() != 4 || !is_digit(text[0]) || !is_digit(text[1]) || !is_digit(text[2]) ||
          text[3] != ']') {
        return false;
      }
      // "005" gives 5 and so a transfer of 6; "255" gives the largest, 256.
      int less_one = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
      if (less_one > 255) return false;
      command.transfer = less_one + 1;
      return true;
    }
    case Args::kConfig: {
      if (take(text, "TALK=")) {
        command.talk = true;
      } else if (!take(text, "LISTEN=")) {
        return false;
      }
      std::optional<int> device = take_address(text);
      if (!device) return false;
      command.device = *device;
      return text.empty();
    }
    case Args::kSyscon:
      return parse_syscon(text, command);
  }
  return false;
}

}  // namespace

std::optional<Ie488Command> parse_ie488_command(std::string_view text) {
  for (const Word& word : kWords) {
    std::string_view w = word.text;
    bool takes_arguments = word.args != Args::kNone;
    // A word without arguments must be the whole text ("REQUEST " with its blank).
    if (takes_arguments ? text.substr(0, w.size()) != w : text != w) continue;
    Ie488Command command;
    command.op = word.op;
    // The match guarantees that the text is at least as long as the word, so substr() cannot
    // throw.
    if (!parse_arguments(word.args, text.substr(w.size()), command)) return std::nullopt;
    return command;
  }
  return std::nullopt;
}

}  // namespace gm
