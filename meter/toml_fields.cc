/*
 * Reads typed values out of parsed TOML tables and throws a BadField, with the source line and a
 * message, for a value of the wrong type or out of range. An absent key is no error: the caller
 * gets its fallback, a null pointer or nullopt. Unknown keys need their own check, since a lookup
 * would simply take a misspelt key as absent.
 */
#include "meter/toml_fields.h"

namespace gm::meter {

// A key as messages show it: "name", in double quotes. Built by appending,
// which GCC 12 at -O3 does not mistake for an overlapping copy.
std::string quoted(std::string_view key) {
  std::string text;
  text.reserve(key.size() + 2);
  text += '"';
  text += key;
  text += '"';
  return text;
}

int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Does not return, so callers can use the value right after their type check, and number_of() can
// end on this call.
[[noreturn]] void bad(const toml::node& node, std::string reason) {
  throw BadField{line_of(node), std::move(reason)};
}

// Looks only at this table's own keys; a nested table needs its own call. Throws at the first
// unknown key, with the line of the key, not of its value.
void check_keys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                const std::string& where) {
  for (auto&& [key, node] : table) {
    bool known = false;
    for (std::string_view a : allowed) known = known || key.str() == a;
    if (!known)
      throw BadField{static_cast<int>(key.source().begin.line),
                     "unknown key \"" + std::string(key.str()) + "\" in " + where};
  }
}

// The pointer leads into `table` and is valid only as long as that table is.
const toml::table* sub_table(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return nullptr;
  if (!node->is_table()) bad(*node, quoted(key) + " must be a table");
  return node->as_table();
}

bool get_bool(const toml::table& table, std::string_view key, bool fallback) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return fallback;
  if (!node->is_boolean()) bad(*node, quoted(key) + " must be true or false");
  return node->as_boolean()->get();
}

// Both limits are allowed: with 1 and 3, a 3 passes and a 4 throws. The fallback is returned
// without a range check.
std::int64_t get_integer(const toml::table& table, std::string_view key, std::int64_t low,
                         std::int64_t high, std::int64_t fallback) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return fallback;
  // A value written 2.0 is a floating-point number in TOML and is refused here.
  if (!node->is_integer()) bad(*node, quoted(key) + " must be a whole number");
  std::int64_t value = node->as_integer()->get();
  if (value < low || value > high) {
    bad(*node,
        quoted(key) + " must lie between " + std::to_string(low) + " and " + std::to_string(high));
  }
  return value;
}

// Takes 40 and 40.0 alike. `what` goes into the message as given, so the caller adds any quotes.
double number_of(const toml::node& node, std::string_view what) {
  if (node.is_integer()) return static_cast<double>(node.as_integer()->get());
  if (node.is_floating_point()) return node.as_floating_point()->get();
  bad(node, std::string(what) + " must be a number");
}

std::optional<double> get_number(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  return number_of(*node, quoted(key));
}

std::optional<std::string> get_string(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  if (!node->is_string()) bad(*node, quoted(key) + " must be a text in quotes");
  return node->as_string()->get();
}

}  // namespace gm::meter
