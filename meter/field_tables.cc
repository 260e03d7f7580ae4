/*
 * Builds a FieldScenario from one [channel.field] table: plain numbers are read directly, the two
 * lists through read_pairs(), which hands each checked pair to a callback that appends it. Absent
 * keys leave their term at zero or their list empty, so an empty table gives a constant field of 0
 * gauss.
 */
#include "meter/field_tables.h"

namespace gm::meter {
namespace {

// A list of { KEY_A = seconds, KEY_B = number } tables, each entry to `add`.
template <typename Add>
void read_pairs(const toml::table& t, std::string_view key, std::string_view a, std::string_view b,
                Add add) {
  const toml::node* node = t.get(key);
  if (node == nullptr) return;
  std::string form = quoted(key) + " must be a list of { " + std::string(a) + " = SECONDS, " +
                     std::string(b) + " = ... } tables";
  if (!node->is_array()) bad(*node, form);
  for (const toml::node& entry : *node->as_array()) {
    const toml::table* pair = entry.as_table();
    if (pair == nullptr) bad(entry, form);
    check_keys(*pair, {a, b}, "an entry of " + quoted(key));
    std::optional<double> first = get_number(*pair, a), second = get_number(*pair, b);
    // Both numbers are required, with no default for either; a lone "at" or "from" is an error.
    if (!first || !second) bad(entry, form);
    add(*first, *second);
  }
}

}  // namespace

FieldScenario read_field_scenario(const toml::table& t) {
  check_keys(t,
             {"constant", "drift_per_hour", "sine_amplitude", "sine_period", "steps", "noise",
              "unplugged"},
             "[channel.field]");
  FieldScenario f;
  f.constant_gauss = get_number(t, "constant").value_or(0.0);
  f.drift_gauss_per_hour = get_number(t, "drift_per_hour").value_or(0.0);
  f.sine_amplitude_gauss = get_number(t, "sine_amplitude").value_or(0.0);
  f.sine_period_seconds = get_number(t, "sine_period").value_or(0.0);
  // Zero is allowed and means no sine; field_at() divides by the period only when it is above 0.
  if (f.sine_period_seconds < 0.0)
    bad(*t.get("sine_period"), "\"sine_period\" must not be negative");
  f.noise_gauss = get_number(t, "noise").value_or(0.0);
  if (f.noise_gauss < 0.0) bad(*t.get("noise"), "\"noise\" must not be negative");
  // Steps need no sorting, because field_at() adds up all whose time has come.
  read_pairs(t, "steps", "at", "by", [&](double at, double by) { f.steps.push_back({at, by}); });
  read_pairs(t, "unplugged", "from", "until", [&](double from, double until) {
    f.unplugged.push_back({from, until});
  });
  return f;
}

}  // namespace gm::meter
