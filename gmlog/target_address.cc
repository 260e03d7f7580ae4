/*
 * Decides from the form of a target's text whether it names PostgreSQL or InfluxDB, and refuses
 * text that fits neither. parse_target() tests the prefixes first, then hands http and https URLs
 * to influx_target() and keyword=value text to first_stray_word(). Nothing is connected to or
 * rewritten: an accepted target carries its text as given. Each refusal sets *error and gives
 * nullopt, while success leaves *error alone.
 */
#include "gmlog/target_address.h"

#include <cctype>
#include <map>

namespace gm::gmlog {
namespace {

// A word of the string as shown in a message: not at all where it may
// hold a password.
std::string shown(const std::string& word) {
  // A colon counts too, since it may stand between a user name and a password: the word lab is
  // shown in quotes, user:x1 is not.
  if (word.find('@') != std::string::npos || word.find("pass") != std::string::npos ||
      word.find(':') != std::string::npos)
    return "[not shown]";
  return "\"" + word + "\"";
}

// libpq's "keyword = value" words, as libpq reads them (blanks around
// "=" allowed, a value in single quotes with backslash escapes): the
// first word that is not a keyword followed by "=", for the message.
std::optional<std::string> first_stray_word(const std::string& text) {
  // One index walks the text, and each round of the loop takes one keyword, its "=" and its value.
  // In "host=my db dbname=x" the value ends at the blank after my, so db comes up as a keyword
  // with no "=" after it and is returned.
  std::size_t at = 0;
  auto skip_blanks = [&] {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  };
  while (true) {
    skip_blanks();
    if (at >= text.size()) return std::nullopt;
    std::size_t keyword_at = at;
    while (at < text.size() && text[at] != '=' &&
           !std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
    }
    std::string keyword = text.substr(keyword_at, at - keyword_at);
    skip_blanks();
    // An empty keyword means the text has "=" where a word should begin; the piece up to the next
    // space is returned then, so that the message has something to name.
    if (keyword.empty() || at >= text.size() || text[at] != '=') {
      return keyword.empty() ? text.substr(keyword_at, text.find(' ', keyword_at) - keyword_at)
                             : keyword;
    }
    ++at;
    skip_blanks();
    bool quoted = at < text.size() && text[at] == '\'';
    if (quoted) ++at;
    while (at < text.size()) {
      char c = text[at];
      // A backslash takes the next character with it, so an escaped quote or blank does not end
      // the value.
      if (c == '\\' && at + 1 < text.size()) {
        at += 2;
        continue;
      }
      if (quoted ? c == '\'' : std::isspace(static_cast<unsigned char>(c))) break;
      ++at;
    }
    if (quoted) {
      if (at >= text.size()) return "'";  // a quote left open
      ++at;
    }
  }
}

std::map<std::string, std::string> query_words(const std::string& query) {
  std::map<std::string, std::string> words;
  std::size_t at = 0;
  // A trailing "&" puts at equal to the size, where substr() still gives an empty word; that word
  // is skipped and the loop ends.
  while (at <= query.size()) {
    std::size_t amp = query.find('&', at);
    std::string word = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    std::size_t equals = word.find('=');
    if (!word.empty()) {
      // A word without "=" is stored with an empty value, and of a repeated name the last value
      // stays.
      words[word.substr(0, equals)] = equals == std::string::npos ? "" : word.substr(equals + 1);
    }
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return words;
}

std::optional<TargetAddress> influx_target(const std::string& option, const std::string& text,
                                           std::string* error) {
  // Relies on the caller having seen "://" in the text. Without a path, path_at is npos and the
  // length below is so large that substr() takes all the rest.
  std::size_t scheme_end = text.find("://") + 3;
  std::size_t path_at = text.find('/', scheme_end);
  std::string authority = text.substr(scheme_end, path_at - scheme_end);
  if (authority.find('@') != std::string::npos) {
    *error = option +
             ": a user name or password in the URL is shown to every user by ps; set "
             "INFLUX_USERNAME and INFLUX_PASSWORD (or INFLUX_TOKEN) instead";
    return std::nullopt;
  }
  std::string host = authority;
  // An authority with a closing bracket, as an IPv6 address has, is kept whole, because its colons
  // do not mark off a port.
  if (std::size_t colon = authority.rfind(':');
      colon != std::string::npos && authority.find(']') == std::string::npos) {
    host = authority.substr(0, colon);
    std::string port = authority.substr(colon + 1);
    // At most five digits keeps std::stol within range, and testing digits first below keeps it
    // from throwing on an empty or non-numeric port.
    bool digits = !port.empty() && port.size() <= 5 &&
                  port.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stol(port) < 1 || std::stol(port) > 65535) {
      *error = option + ": port \"" + port + "\" is not a port (1 to 65535)";
      return std::nullopt;
    }
  }
  if (host.empty()) {
    *error = option + ": \"" + text + "\" names no host";
    return std::nullopt;
  }
  std::string rest = path_at == std::string::npos ? "" : text.substr(path_at);
  std::size_t question = rest.find('?');
  std::string path = rest.substr(0, question);
  auto words = query_words(question == std::string::npos ? "" : rest.substr(question + 1));
  if (words.count("p") != 0 || words.count("u") != 0) {
    *error = option +
             ": a user name or password in the URL (u=, p=) is shown to every user by ps; set "
             "INFLUX_USERNAME and INFLUX_PASSWORD instead";
    return std::nullopt;
  }
  // A name that is missing and one with an empty value are refused alike, as operator[] gives an
  // empty string for both.
  auto needs = [&](const char* word) {
    if (!words[word].empty()) return true;
    *error = option + ": \"" + path + "\" needs " + word + "=NAME";
    return false;
  };
  if (path == "/write") {
    if (!needs("db")) return std::nullopt;
    return TargetAddress{TargetKind::kInfluxV1, text};
  }
  if (path == "/api/v2/write") {
    if (!needs("org") || !needs("bucket")) return std::nullopt;
    return TargetAddress{TargetKind::kInfluxV2, text};
  }
  *error = option + ": path \"" + path +
           "\" is not an InfluxDB write path (/write?db=DB or /api/v2/write?org=ORG&bucket=B)";
  return std::nullopt;
}

}  // namespace

std::optional<TargetAddress> parse_target(const std::string& option, const std::string& text,
                                          std::string* error) {
  if (text.empty()) {
    *error = option + " needs a target: a PostgreSQL connection string or an InfluxDB write URL";
    return std::nullopt;
  }
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    return TargetAddress{TargetKind::kPostgres, text};
  }
  if (text.starts_with("http://") || text.starts_with("https://")) {
    return influx_target(option, text, error);
  }
  if (std::size_t scheme = text.find("://");
      scheme != std::string::npos && text.find_first_of(" =") > scheme) {
    *error = option + ": \"" + text.substr(0, scheme) +
             "://\" is not postgresql://, postgres://, http:// or https://";
    return std::nullopt;
  }
  // Comes after the URL tests because a write URL has "=" in its query as well.
  if (text.find('=') != std::string::npos) {
    if (std::optional<std::string> stray = first_stray_word(text)) {
      *error =
          option + ": " + shown(*stray) + " is not a keyword=value word of a connection string";
      return std::nullopt;
    }
    return TargetAddress{TargetKind::kPostgres, text};
  }
  std::string word = text.substr(0, text.find(' '));
  *error = option + ": " + shown(word) +
           " is not a PostgreSQL connection string (postgresql://..., host=... dbname=...) or an "
           "InfluxDB write URL (http://HOST:PORT/write?db=DB)";
  return std::nullopt;
}

}  // namespace gm::gmlog
