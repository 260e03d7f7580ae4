/*
 * Sorts a command line into options and other words, and picks the address to talk to from the
 * result. Both forms of parse_options() run the same parse(): with a GnuSpellings it also takes
 * words of short options and unique prefixes of long names, without one only full names, -h and
 * -V. A problem is kept as text in the result while parsing goes on. stray_word_error() and
 * choose_address() then work on the ParsedOptions that comes back.
 */
#include "common/cli/program_options.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace gm {

// Gives nullopt both for an option not given and for one given without a value; choose_address()
// asks has() first to tell the two apart.
std::optional<std::string> ParsedOptions::value(const std::string& name) const {
  auto it = given.find(name);
  if (it == given.end()) return std::nullopt;
  return it->second;
}

namespace {

// The option `name` stands for: the one of that name, or with `gnu` the
// one it is a unique prefix of; nullptr when none (or two) match.
const KnownOption* find_option(const std::string& name, std::span<const KnownOption> known,
                               const GnuSpellings* gnu) {
  const KnownOption* prefix_of = nullptr;
  int prefixes = 0;
  for (const KnownOption& candidate : known) {
    // An exact name wins even when longer names start with it: with sim and simple known, --sim is
    // sim, --simp is simple and --si matches neither.
    if (name == candidate.name) return &candidate;
    if (gnu != nullptr && std::string_view(candidate.name).starts_with(name)) {
      prefix_of = &candidate;
      ++prefixes;
    }
  }
  return prefixes == 1 ? prefix_of : nullptr;
}

// An option given twice has its last value in `given` and both in `in_order`. The copy must come
// before the move, which empties `value` of its text.
void keep(ParsedOptions& parsed, const std::string& name, std::optional<std::string> value) {
  parsed.given[name] = value;
  parsed.in_order.emplace_back(name, std::move(value));
}

void fail(ParsedOptions& parsed, const std::string& message) {
  // The first problem is the one told.
  if (parsed.error.empty()) parsed.error = message;
}

// One word of short options, getopt's way: "-hV", "-oFILE", or "-o" and
// FILE the next word (*i moves on to it).
void take_short_options(ParsedOptions& parsed, int argc, const char* const* argv, int* i,
                        std::span<const KnownOption> known, const GnuSpellings& gnu) {
  std::string word = argv[*i];
  for (std::size_t at = 1; at < word.size(); ++at) {
    const ShortOption* letter = nullptr;
    for (const ShortOption& candidate : gnu.short_options) {
      if (candidate.letter == word[at]) letter = &candidate;
    }
    // The table of letters must hold full option names, as no prefix is looked up here.
    const KnownOption* option = letter ? find_option(letter->name, known, nullptr) : nullptr;
    if (option == nullptr) return fail(parsed, std::string("unknown option -") + word[at]);
    if (option->argument == KnownOption::Argument::kNone) {
      keep(parsed, option->name, std::nullopt);
      continue;
    }
    // An option with a value ends the word, because the rest of it is that value: if o takes one,
    // -ohV gives o the value hV.
    if (at + 1 < word.size()) return keep(parsed, option->name, word.substr(at + 1));
    if (*i + 1 >= argc) return fail(parsed, std::string("option -") + word[at] + " needs a value");
    // Moving the caller's index on keeps parse() from reading the value again as a word of its
    // own.
    return keep(parsed, option->name, std::string(argv[++*i]));
  }
}

ParsedOptions parse(int argc, const char* const* argv, std::span<const KnownOption> known,
                    const GnuSpellings* gnu) {
  ParsedOptions parsed;
  bool options_ended = false;
  std::string bare_optional;  // an optional-value option just given without "="
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // The note lasts for one word: in "--sim a b" the word a is stored with sim beside it, and b
    // with an empty string.
    std::string after = bare_optional;
    bare_optional.clear();
    if (!options_ended && gnu == nullptr && (word == "-h" || word == "-V"))
      word = word == "-h" ? "--help" : "--version";
    // A lone "-" is an ordinary word. Without `gnu` so is "-x", which stray_word_error() can then
    // report.
    if (!options_ended && gnu != nullptr && word.size() >= 2 && word[0] == '-' && word[1] != '-') {
      take_short_options(parsed, argc, argv, &i, known, *gnu);
      continue;
    }
    if (options_ended || word.size() < 3 || word.compare(0, 2, "--") != 0) {
      if (!options_ended && word == "--") {
        options_ended = true;
      } else {
        // The two lists grow together, so entries at the same index belong together.
        parsed.positional.push_back(word);
        parsed.after_bare_option.push_back(after);
      }
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> value;
    // Only the first "=" splits the word, so --device=a=b has the value a=b.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const KnownOption* option = find_option(name, known, gnu);
    if (option == nullptr) {
      fail(parsed, "unknown option --" + name);
      continue;
    }
    if (option->argument == KnownOption::Argument::kNone && value) {
      fail(parsed, std::string("option --") + option->name + " takes no value");
      continue;
    }
    // The next word is taken even when it starts with "--", as getopt_long does. An optional value
    // is not fetched this way and has to be joined with "=".
    if (option->argument == KnownOption::Argument::kRequired && !value && i + 1 < argc) {
      value = argv[++i];
    }
    if (option->argument == KnownOption::Argument::kOptional && !value) bare_optional = name;
    // Here only a missing value is refused, and "--name=" gives an empty one; the plain style
    // below refuses both.
    if (option->argument == KnownOption::Argument::kRequired && gnu != nullptr && !value) {
      fail(parsed, "option --" + name + " needs a value");
      continue;
    }
    if (option->argument == KnownOption::Argument::kRequired && gnu == nullptr &&
        (!value || value->empty())) {
      fail(parsed, "option --" + name + " needs a value: --" + name + "=...");
      continue;
    }
    // "--sim=" is most likely a value lost to the shell (--sim=$FILE with
    // FILE unset): not the same as a plain --sim.
    if (option->argument == KnownOption::Argument::kOptional && value && value->empty()) {
      fail(parsed,
           "option --" + name + "= needs a value: --" + name + "=..., or --" + name + " alone");
      continue;
    }
    // Stored under the full name, so that lookups work the same when a prefix was typed.
    keep(parsed, option->name, value);
  }
  return parsed;
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv, std::span<const KnownOption> known) {
  return parse(argc, argv, known, nullptr);
}

ParsedOptions parse_options(int argc, const char* const* argv, std::span<const KnownOption> known,
                            const GnuSpellings& gnu) {
  return parse(argc, argv, known, &gnu);
}

// Returns an empty string when there is no such word, and otherwise tells of the first one only.
std::string stray_word_error(const ParsedOptions& options, const std::string& program) {
  if (options.positional.empty()) return "";
  const std::string& word = options.positional.front();
  const std::string& option = options.after_bare_option.front();
  if (!option.empty()) {
    return "'" + word + "' is not an option; a file for --" + option + " goes as --" + option +
           "=" + word;
  }
  return "'" + word + "' is not an option; " + program + " takes no other words";
}

std::string choose_line_address(const ParsedOptions& options, const std::string& environment_name,
                                const std::string& default_device, std::string* error) {
  return choose_address(options, "device", "meter", environment_name, default_device, error);
}

// The simulator or the option comes first, then the environment variable, then the default.
// `error` must not be null; it is written only when both options are given, and the empty string
// returned then is no address.
std::string choose_address(const ParsedOptions& options, const std::string& option,
                           const std::string& what, const std::string& environment_name,
                           const std::string& default_address, std::string* error) {
  if (options.has(option) && options.has("sim")) {
    *error = "--" + option + " and --sim name the " + what + " twice; give one of them";
    return {};
  }
  if (options.has("sim")) {
    std::optional<std::string> file = options.value("sim");
    return file && !file->empty() ? "sim:" + *file : "sim";
  }
  // `option` must be one with a required value: parse() does not keep such an option without its
  // value, so there is one to dereference.
  if (options.has(option)) return *options.value(option);
  const char* from_environment = std::getenv(environment_name.c_str());
  // A variable set to nothing counts as unset.
  if (from_environment != nullptr && *from_environment != '\0') return from_environment;
  return default_address;
}

}  // namespace gm
