#include "common/cli/program_options.h"

#include <cstdlib>
#include <cstring>

namespace gm {

std::optional<std::string> ParsedOptions::value(const std::string& name) const {
  auto it = given.find(name);
  if (it == given.end()) return std::nullopt;
  return it->second;
}

ParsedOptions parse_options(int argc, const char* const* argv, std::span<const KnownOption> known) {
  ParsedOptions parsed;
  bool options_ended = false;
  std::string bare_optional;  // an optional-value option just given without "="
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    std::string after = bare_optional;
    bare_optional.clear();
    if (!options_ended && (word == "-h" || word == "-V"))
      word = word == "-h" ? "--help" : "--version";
    if (options_ended || word.size() < 3 || word.compare(0, 2, "--") != 0) {
      if (!options_ended && word == "--") {
        options_ended = true;
      } else {
        parsed.positional.push_back(word);
        parsed.after_bare_option.push_back(after);
      }
      continue;
    }
    std::string name = word.substr(2);
    std::optional<std::string> value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const KnownOption* option = nullptr;
    for (const KnownOption& candidate : known) {
      if (name == candidate.name) option = &candidate;
    }
    if (option == nullptr) {
      if (parsed.error.empty()) parsed.error = "unknown option --" + name;
      continue;
    }
    if (option->argument == KnownOption::Argument::kNone && value) {
      if (parsed.error.empty()) parsed.error = "option --" + name + " takes no value";
      continue;
    }
    if (option->argument == KnownOption::Argument::kRequired && !value && i + 1 < argc) {
      value = argv[++i];
    }
    if (option->argument == KnownOption::Argument::kOptional && !value) bare_optional = name;
    if (option->argument == KnownOption::Argument::kRequired && (!value || value->empty())) {
      if (parsed.error.empty())
        parsed.error = "option --" + name + " needs a value: --" + name + "=...";
      continue;
    }
    // "--sim=" is most likely a value lost to the shell (--sim=$FILE with
    // FILE unset): not the same as a plain --sim.
    if (option->argument == KnownOption::Argument::kOptional && value && value->empty()) {
      if (parsed.error.empty())
        parsed.error =
            "option --" + name + "= needs a value: --" + name + "=..., or --" + name + " alone";
      continue;
    }
    parsed.given[name] = value;
  }
  return parsed;
}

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
  if (options.has(option)) return *options.value(option);
  const char* from_environment = std::getenv(environment_name.c_str());
  if (from_environment != nullptr && *from_environment != '\0') return from_environment;
  return default_address;
}

}  // namespace gm
