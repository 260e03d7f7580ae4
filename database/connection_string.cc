/*
 * Tells PostgreSQL connection strings from file paths and keeps passwords out of sight.
 * password_on_command_line chains the first two checks, so a file path never reaches libpq's
 * parser. without_quoted_parts works on the error text of a string that did not parse. No state is
 * kept between calls, and each option array taken from libpq is freed before its function returns.
 */
#include "database/connection_string.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/cli/exit_status.h"

namespace gm::database {

bool is_postgres_location(const std::string& location) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) return true;
  if (location.find('=') == std::string::npos) return false;
  // Any word "keyword=..." will do: with a misspelt first keyword the
  // string is still refused by libpq, naming the word, rather than taken
  // for a file name and shown whole, password and all.
  PQconninfoOption* options = PQconndefaults();
  // Walks the blank-separated words: "host = db" matches at "host", as blanks may stand before the
  // '=', while "my file=1.db" matches nothing and stays a file path.
  bool known = false;
  std::size_t start = 0;
  while (!known && start < location.size()) {
    start = location.find_first_not_of(" \t", start);
    if (start == std::string::npos) break;
    std::size_t end = location.find_first_of(" \t=", start);
    std::string keyword = location.substr(start, end == std::string::npos ? end : end - start);
    std::size_t after = end == std::string::npos ? end : location.find_first_not_of(" \t", end);
    if (after != std::string::npos && location[after] == '=') {
      for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (keyword == o->keyword) known = true;
      }
    }
    // Skips the rest of the word, so a second '=' inside a value is not taken for another
    // keyword's.
    start = end == std::string::npos ? end : location.find_first_of(" \t", end);
  }
  PQconninfoFree(options);
  return known;
}

bool holds_password(const std::string& connection) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  PQfreemem(error);
  bool password = false;
  // A failed parse gives a null array, so the loop is skipped. Only what the string itself sets
  // has a value here; PGPASSWORD does not count.
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && o->val[0] != '\0') {
      password = true;
    }
  }
  PQconninfoFree(options);
  return password;
}

std::optional<Failure> password_on_command_line(const std::string& option,
                                                const std::optional<std::string>& location) {
  if (!location || !is_postgres_location(*location) || !holds_password(*location)) {
    return std::nullopt;
  }
  return Failure{kExitUsage, option +
                                 " holds a password, which ps shows to every user; put it in "
                                 "~/.pgpass (or the file PGPASSFILE names) or a service file"};
}

std::string without_quoted_parts(const std::string& message, const std::string& connection) {
  std::string shown;
  std::size_t at = 0;
  for (std::size_t open; (open = message.find('"', at)) != std::string::npos;) {
    std::size_t close = message.find('"', open + 1);
    if (close == std::string::npos) break;
    std::string quoted = message.substr(open + 1, close - open - 1);
    bool a_name = !quoted.empty() && std::all_of(quoted.begin(), quoted.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    });
    // A lone character such as the "=" in 'missing "=" after "pw1"' is kept as libpq's own
    // punctuation, while "pw1", found in the string, is replaced.
    bool from_the_string = quoted.size() > 1 && connection.find(quoted) != std::string::npos;
    shown += message.substr(at, open - at);
    shown += from_the_string && !a_name ? std::string("[not shown]")
                                        : message.substr(open, close - open + 1);
    at = close + 1;
  }
  return shown + message.substr(at);
}

}  // namespace gm::database
