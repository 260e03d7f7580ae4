/*
 * Turns the [faults] table into a FaultPlan: the whole-meter faults go straight into its fields,
 * while refused addresses and [[faults.reply]] tables become list entries in the order written.
 * The keys of a table are checked before its values are read. The code relies on bad() not
 * returning, since the lines after it use what has just been tested.
 */
#include "meter/fault_tables.h"

#include <chrono>
#include <cstdint>

namespace gm::meter {
namespace {

void read_reply_fault(const toml::table& t, ReplyFaultRule& rule) {
  check_keys(t,
             {"kind", "command", "from", "count", "rate", "delay_ms", "char", "position", "digits",
              "repeats", "hot", "length"},
             "[[faults.reply]]");
  std::optional<std::string> kind = get_string(t, "kind");
  if (!kind) bad(t, "a reply fault needs a kind");
  // The whole rule is passed, not just its kind: a kLineError rule also carries line_errors, which
  // no key below sets.
  if (!parse_reply_fault_kind(*kind, &rule)) {
    bad(*t.get("kind"), "unknown fault kind \"" + *kind +
                            "\" (stray, short, long, drop, slow, noise, repeat, same, burst, "
                            "probe_loss, reask, parity, framing, overrun)");
  }
  rule.command = get_string(t, "command").value_or("");
  rule.from = static_cast<std::uint64_t>(get_integer(t, "from", 1, INT64_MAX, 1));
  // A count of 0 sets no limit: from 5 with count 3 covers command numbers 5, 6 and 7, with count
  // 0 everything from 5 on.
  rule.count = static_cast<std::uint64_t>(get_integer(t, "count", 0, INT64_MAX, 0));
  if (std::optional<double> rate = get_number(t, "rate")) {
    // Written as a negated range so that nan, which TOML allows, fails it too.
    if (!(*rate >= 0.0 && *rate <= 1.0)) bad(*t.get("rate"), "\"rate\" must lie between 0 and 1");
    rule.rate = *rate;
  }
  rule.delay = std::chrono::milliseconds(get_integer(t, "delay_ms", 0, 3'600'000, 500));
  if (std::optional<std::string> c = get_string(t, "char")) {
    if (c->size() != 1) bad(*t.get("char"), "\"char\" must be one character");
    rule.character = static_cast<std::uint8_t>((*c)[0]);
  }
  rule.position = static_cast<std::size_t>(get_integer(t, "position", 0, 1000, 0));
  rule.digit_to_digit = get_bool(t, "digits", true);
  rule.repeats = static_cast<std::uint64_t>(get_integer(t, "repeats", 0, 1000, 1));
  if (std::optional<double> hot = get_number(t, "hot")) {
    if (!(*hot >= 0.0 && *hot <= 1.0)) bad(*t.get("hot"), "\"hot\" must lie between 0 and 1");
    rule.hot = *hot;
  }
  // At least 1, because damage_in_burst() takes a remainder by it.
  rule.length = static_cast<std::uint64_t>(get_integer(t, "length", 1, 1000, 3));
}

}  // namespace

void read_faults(const toml::table& t, FaultPlan& faults) {
  check_keys(t, {"switched_off", "silent_from", "refuse", "reply"}, "[faults]");
  faults.switched_off = get_bool(t, "switched_off", false);
  faults.silent_from = static_cast<std::uint64_t>(get_integer(t, "silent_from", 0, INT64_MAX, 0));
  if (const toml::node* node = t.get("refuse")) {
    if (!node->is_array()) bad(*node, "\"refuse\" must be a list of { channel, eeprom, address }");
    for (const toml::node& entry : *node->as_array()) {
      const toml::table* r = entry.as_table();
      if (r == nullptr) bad(entry, "each refused address is { channel, eeprom, address }");
      check_keys(*r, {"channel", "eeprom", "address"}, "a refused address");
      RefusedAddress refused;
      // Channel 0, the default, refuses the address on every channel.
      refused.channel = static_cast<int>(get_integer(*r, "channel", 0, 3, 0));
      std::string eeprom = get_string(*r, "eeprom").value_or("meter");
      if (eeprom != "meter" && eeprom != "probe")
        bad(entry, "\"eeprom\" is \"meter\" or \"probe\"");
      refused.eeprom = eeprom == "meter" ? EepromSelect::kMeter : EepromSelect::kProbe;
      // Asked for separately, or a missing address would quietly become the default 0.
      if (r->get("address") == nullptr) bad(entry, "a refused address needs an address");
      refused.address = static_cast<int>(get_integer(*r, "address", 0, 999, 0));
      faults.refused.push_back(refused);
    }
  }
  if (const toml::node* node = t.get("reply")) {
    if (!node->is_array_of_tables())
      bad(*node, "reply faults are given as [[faults.reply]] tables");
    for (const toml::node& entry : *node->as_array()) {
      // The check above makes as_table() non-null here. Rules keep their order, which is the order
      // queue_reply() applies them in.
      read_reply_fault(*entry.as_table(), faults.replies.emplace_back());
    }
  }
}

}  // namespace gm::meter
