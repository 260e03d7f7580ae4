/*
 * Damages simulated replies in repeatable ways and parses the text forms of fault rules and
 * refused addresses. The damage functions edit a reply in place and draw no random numbers: the
 * caller passes the choices in as place, change or k, so the same arguments give the same damage.
 * start_repeated_damage() returns a small state that the caller hands to apply_repeated_damage()
 * for each later reply. The two text parsers split at separators, check each piece and return
 * false with a reason in *error.
 */
#include "meter/fault_plan.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/serial_line.h"

namespace gm::meter {
namespace {

// The whole text must be one unsigned decimal number: signs, spaces, trailing characters and
// values over 64 bits fail. *value may have changed even so, as "12x" stores 12.
bool parse_number(const std::string& text, std::uint64_t* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool parse_rate(const std::string& text, double* rate) {
  std::istringstream in(text);
  in >> *rate;
  // eof() holds only if the number ran to the end of the text, so "0.5x" is refused.
  return in && in.eof() && *rate >= 0.0 && *rate <= 1.0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline() yields no part after a final separator; without this line "noise," would pass as
  // plain "noise" instead of being refused.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

}  // namespace

RepeatedDamage start_repeated_damage(std::string& reply, std::uint64_t repeats, double place,
                                     double change) {
  std::vector<std::size_t> digits;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (is_digit(reply[i])) digits.push_back(i);
  }
  if (digits.empty()) return {};
  // The min() matters when place is 1.0: with 4 digits that gives index 4, cut to 3, the last one.
  std::size_t at = digits[std::min(
      digits.size() - 1, static_cast<std::size_t>(place * static_cast<double>(digits.size())))];
  // One to nine steps on: always another digit.
  int step = 1 + std::min(8, static_cast<int>(change * 9.0));
  // For change 0.5 the step is 1 + 4 = 5, so a 7 becomes (7 + 5) % 10 = 2. A step of 10 would give
  // the same digit back, hence the cap at 9.
  char digit = static_cast<char>('0' + (reply[at] - '0' + step) % 10);
  reply[at] = digit;
  // repeats counts the replies after this one, so the reply struck here does not use one up.
  return {at, digit, repeats};
}

void apply_repeated_damage(RepeatedDamage& damage, std::string& reply) {
  if (damage.replies_left == 0) return;
  --damage.replies_left;
  if (damage.position < reply.size() && is_digit(reply[damage.position])) {
    reply[damage.position] = damage.digit;
  }
}

bool hidden_damage(std::string& reply, int k) {
  auto digits_at = [&](std::size_t from, std::size_t n) {
    return reply.size() > from + n - 1 &&
           std::all_of(reply.begin() + static_cast<std::ptrdiff_t>(from),
                       reply.begin() + static_cast<std::ptrdiff_t>(from + n), is_digit);
  };
  if (reply.starts_with("$*ER") && reply.size() == 13 && digits_at(9, 3)) {
    int value = std::stoi(reply.substr(9, 3));
    // The arithmetic below is mod 256, so three digits above 255 are no value it can change, and
    // the reply stays as it is.
    if (value > 255) return false;
    // Any k lands in 1 to 255, so the value always changes.
    int step = 1 + ((k - 1) % 255 + 255) % 255;
    // For k from 1 to 255 the step equals k: value 250 with k = 10 gives 260 % 256 = 4, sent as
    // 004. k = 0 wraps to 255 and k = 256 to 1.
    int changed = (value + step) % 256;
    reply[9] = static_cast<char>('0' + changed / 100);
    reply[10] = static_cast<char>('0' + changed / 10 % 10);
    reply[11] = static_cast<char>('0' + changed % 10);
    return true;
  }
  // The flags character is '0' + flags; the probe bit is 2.
  constexpr int kProbeBit = 2;
  if (reply.starts_with("$*ST") && reply.size() == 7 && reply[5] >= '0' && reply[5] <= '7' &&
      ((reply[5] - '0') & kProbeBit) != 0) {
    // A 3 (binary 011) becomes 1 and a 7 becomes 5; the other flags keep their values.
    reply[5] = static_cast<char>('0' + ((reply[5] - '0') & ~kProbeBit));
    return true;
  }
  return false;
}

bool damage_is_hidden(const std::string& meant, const std::string& sent) {
  if (meant.size() != sent.size() || meant == sent) return false;
  for (std::size_t i = 0; i < meant.size(); ++i) {
    if (meant[i] != sent[i] && !(is_digit(meant[i]) && is_digit(sent[i]))) return false;
  }
  return true;
}

bool parse_reply_fault_kind(const std::string& name, ReplyFaultRule* rule) {
  static const struct {
    const char* name;
    ReplyFault kind;
    std::uint8_t errors;
  } kKinds[] = {
      {"stray", ReplyFault::kStray, 0},
      {"short", ReplyFault::kShort, 0},
      {"long", ReplyFault::kLong, 0},
      {"drop", ReplyFault::kDrop, 0},
      {"slow", ReplyFault::kSlow, 0},
      {"noise", ReplyFault::kNoise, 0},
      {"repeat", ReplyFault::kRepeat, 0},
      {"same", ReplyFault::kSame, 0},
      {"burst", ReplyFault::kBurst, 0},
      {"probe_loss", ReplyFault::kProbeLoss, 0},
      {"reask", ReplyFault::kReask, 0},
      {"parity", ReplyFault::kLineError, kLsrParity},
      {"framing", ReplyFault::kLineError, kLsrFraming},
      {"overrun", ReplyFault::kLineError, kLsrOverrun},
  };
  for (const auto& k : kKinds) {
    if (name == k.name) {
      rule->kind = k.kind;
      // Only the three line-error names carry bits; for the others line_errors keeps the value the
      // caller's rule came with.
      if (k.errors != 0) rule->line_errors = k.errors;
      return true;
    }
  }
  return false;
}

bool parse_reply_fault(const std::string& text, ReplyFaultRule* rule, std::string* error) {
  std::vector<std::string> parts = split(text, ',');
  *rule = ReplyFaultRule{};
  if (parts.empty() || !parse_reply_fault_kind(parts[0], rule)) {
    *error = "unknown fault kind \"" + (parts.empty() ? text : parts[0]) +
             "\" (stray, short, long, drop, slow, noise, repeat, same, burst, probe_loss, reask, "
             "parity, "
             "framing, overrun)";
    return false;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::size_t eq = parts[i].find('=');
    std::string key = parts[i].substr(0, eq);
    // Split at the first '=', so a value may hold further ones, but no comma, since commas part
    // the settings.
    std::string value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
    std::uint64_t number = 0;
    bool ok = eq != std::string::npos;
    // A setting without '=' skips the key tests and ends at the bad value message below.
    if (!ok) {
    } else if (key == "command") {
      rule->command = value;
    } else if (key == "from") {
      ok = parse_number(value, &number) && number >= 1;
      rule->from = number;
    } else if (key == "count") {
      ok = parse_number(value, &rule->count);
    } else if (key == "rate") {
      ok = parse_rate(value, &rule->rate);
    } else if (key == "delay_ms") {
      ok = parse_number(value, &number);
      rule->delay = std::chrono::milliseconds(number);
    } else if (key == "char") {
      ok = value.size() == 1;
      if (ok) rule->character = static_cast<std::uint8_t>(value[0]);
    } else if (key == "position") {
      ok = parse_number(value, &number);
      rule->position = number;
    } else if (key == "digits") {
      ok = value == "yes" || value == "no";
      rule->digit_to_digit = value == "yes";
    } else if (key == "repeats") {
      ok = parse_number(value, &rule->repeats);
    } else if (key == "hot") {
      ok = parse_rate(value, &rule->hot);
    } else if (key == "length") {
      ok = parse_number(value, &rule->length) && rule->length >= 1;
    } else {
      *error = "unknown fault setting \"" + key +
               "\" (command, from, count, rate, delay_ms, char, position, digits, repeats, hot, "
               "length)";
      return false;
    }
    if (!ok) {
      *error = "bad value in \"" + parts[i] + "\"";
      return false;
    }
  }
  return true;
}

bool parse_refused_address(const std::string& text, RefusedAddress* refused, std::string* error) {
  std::vector<std::string> parts = split(text, ':');
  std::uint64_t channel = 0;
  std::uint64_t address = 0;
  bool ok = parts.size() == 3 &&
            (parts[0] == "*" || (parse_number(parts[0], &channel) && channel <= 3)) &&
            (parts[1] == "meter" || parts[1] == "probe") && parse_number(parts[2], &address) &&
            address <= 999;
  if (!ok) {
    *error = "bad refused address \"" + text + "\" (CHANNEL:meter|probe:ADDRESS, e.g. 2:meter:58)";
    return false;
  }
  // Reached only when all three parts passed, so a bad text leaves *refused unchanged. For "*" the
  // channel keeps its initial 0, which stands for every channel.
  refused->channel = static_cast<int>(channel);
  refused->eeprom = parts[1] == "meter" ? EepromSelect::kMeter : EepromSelect::kProbe;
  refused->address = static_cast<int>(address);
  return true;
}

}  // namespace gm::meter
