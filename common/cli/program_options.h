// The options every program shares, beside its own positional words.
//
// Only the `--name` and `--name=value` forms a program lists are options,
// anywhere on the line, and `-h` and `-V`, short for `--help` and
// `--version`; `--` ends them; every other word, one starting with a
// single `-` included (`-1200`, `-x.dat`), is positional. An option that
// needs a value takes it after `=` or as the next word, whatever that word
// is (`--trace t.jsonl`, as getopt_long does); an option whose value is
// optional (`--sim[=FILE]`) takes one only after `=`, so the word after a
// bare `--sim` is positional. An unknown `--name`, a value given to a
// flag, a value missing where one is required, or an empty value after
// `=` (`--sim=`) is a usage error (exit status 64).
//
// A program that has always read its line with getopt_long (gmreport)
// passes GnuSpellings, and then also takes what getopt_long takes: a
// unique prefix of a long name (`--out` for `--output`; a whole name
// beats a longer one it begins, so `--to` is never `--tolerance`; a prefix
// that two names share is an unknown option), short options alone or
// clustered (`-hV`, `-o FILE`, `-oFILE`: the rest of the word is the
// value), every other word of one `-` an unknown option, and an empty
// value after `=` handed to the program to judge.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cli/exit_status.h"  // the usage error's status, for every includer

namespace gm {

struct KnownOption {
  enum class Argument { kNone, kRequired, kOptional };
  const char* name;  // without the leading "--"
  Argument argument;
};

// One letter and the long option it is short for ('o', "output").
struct ShortOption {
  char letter;
  const char* name;
};

struct GnuSpellings {
  std::span<const ShortOption> short_options;
};

struct ParsedOptions {
  // Each option given, with its value (nullopt for a flag or a bare
  // optional-value option). A repeated option keeps its last value.
  std::map<std::string, std::optional<std::string>> given;
  // The same, every occurrence in the order given, by its whole long name.
  std::vector<std::pair<std::string, std::optional<std::string>>> in_order;
  std::vector<std::string> positional;
  // For each positional word: the optional-value option given bare just
  // before it ("sim" for the FILE of `--sim FILE`), else "".
  std::vector<std::string> after_bare_option;
  std::string error;  // empty when the line is well formed

  bool has(const std::string& name) const { return given.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const;
};

ParsedOptions parse_options(int argc, const char* const* argv, std::span<const KnownOption> known);
ParsedOptions parse_options(int argc, const char* const* argv, std::span<const KnownOption> known,
                            const GnuSpellings& gnu);

// For a program that takes no positional words: "" when none was given,
// else the usage error that names the first, with the `=` form when it
// followed a bare optional-value option:
//   'meter.toml' is not an option; a file for --sim goes as --sim=meter.toml
//   'extra' is not an option; serdemo takes no other words
std::string stray_word_error(const ParsedOptions& options, const std::string& program);

// Where the meter is for one serial port: --device=ADDRESS or --sim[=FILE]
// (short for --device=sim[:FILE]) beat the environment variable; both
// together are a usage error. Returns the line address (a path, "sim" or
// "sim:FILE"); sets *error for a usage error.
std::string choose_line_address(const ParsedOptions& options, const std::string& environment_name,
                                const std::string& default_device, std::string* error);

// The same rule for any address option: --`option`=ADDRESS or --sim[=FILE]
// (short for sim[:FILE]) beat `environment_name`, which beats
// `default_address` (empty when there is none: then "" is returned).
// Both options together are a usage error that names `what` ("--gpib and
// --sim name the controller twice; give one of them").
std::string choose_address(const ParsedOptions& options, const std::string& option,
                           const std::string& what, const std::string& environment_name,
                           const std::string& default_address, std::string* error);

}  // namespace gm
