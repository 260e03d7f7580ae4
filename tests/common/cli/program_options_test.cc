/*
 * Runs short command lines through the option parser and checks what comes out: the options with
 * their values, the positional words, or an error text. A helper supplies the program name and one
 * shared option table. The later tests pass the parsed result on to two consumers, one that words
 * the complaint about a stray argument and one that picks the line address from options,
 * environment and default.
 */
#include "common/cli/program_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"

namespace gm {
namespace {

// One option of each argument kind, plus a second without a value, so the tests cover the rules
// for required, optional and forbidden values.
const KnownOption kOptions[] = {
    {"device", KnownOption::Argument::kRequired},
    {"sim", KnownOption::Argument::kOptional},
    {"help", KnownOption::Argument::kNone},
    {"version", KnownOption::Argument::kNone},
};

ParsedOptions parse(std::vector<const char*> words) {
  // Parsing starts after argv[0], so a program name must fill that place.
  words.insert(words.begin(), "prog");
  return parse_options(static_cast<int>(words.size()), words.data(), kOptions);
}

TEST(ProgramOptions, SingleDashWordsStayPositional) {
  // The "--" ends the options and is itself dropped, so the "--help" after it is a plain word.
  ParsedOptions p = parse({"COM2", "-1200", "--sim", "-x.dat", "--", "--help"});
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.positional, (std::vector<std::string>{"COM2", "-1200", "-x.dat", "--help"}));
  EXPECT_TRUE(p.has("sim"));
  EXPECT_FALSE(p.has("help"));
}

TEST(ProgramOptions, ShortHelpAndVersion) {
  EXPECT_TRUE(parse({"COM2", "-h"}).has("help"));
  EXPECT_TRUE(parse({"-V"}).has("version"));
  // Only the exact words -h and -V count: other case or a bundle like -hV stays positional, as
  // does what follows "--".
  ParsedOptions p = parse({"-H", "-v", "-hV", "--", "-h", "-V"});
  EXPECT_EQ(p.positional, (std::vector<std::string>{"-H", "-v", "-hV", "-h", "-V"}));
  EXPECT_FALSE(p.has("help"));
  EXPECT_FALSE(p.has("version"));
}

TEST(ProgramOptions, UsageErrors) {
  EXPECT_EQ(parse({"--bogus"}).error, "unknown option --bogus");
  // getopt_long's prefixes are gmreport's alone: here a prefix is no name.
  EXPECT_EQ(parse({"--dev=/dev/x"}).error, "unknown option --dev");
  EXPECT_EQ(parse({"--help=yes"}).error, "option --help takes no value");
  EXPECT_EQ(parse({"--device"}).error, "option --device needs a value: --device=...");
  EXPECT_EQ(parse({"--device="}).error, "option --device needs a value: --device=...");
  // An empty value is no file name, and not the bare option either.
  EXPECT_EQ(parse({"--sim="}).error, "option --sim= needs a value: --sim=..., or --sim alone");
}

// A required value is "=VALUE" or the next word, whatever that word is
// (getopt_long's rule); an optional value only "=VALUE", so the word after
// a bare --sim stays positional and is marked as following it.
TEST(ProgramOptions, RequiredValueMayBeTheNextWord) {
  // after_bare_option runs parallel to positional. For "--sim COM1 9600" it is {"sim", ""}: COM1
  // directly follows the bare option, 9600 does not. A "--" in between also breaks the link.
  const struct {
    std::vector<const char*> words;
    std::optional<std::string> device;
    std::vector<std::string> positional;
    std::vector<std::string> after_bare_option;
  } cases[] = {
      {{"--device", "/dev/x", "COM2"}, "/dev/x", {"COM2"}, {""}},
      {{"--device", "--help"}, "--help", {}, {}},
      {{"--device", "-", "--", "--device"}, "-", {"--device"}, {""}},
      {{"--sim", "COM1", "9600"}, std::nullopt, {"COM1", "9600"}, {"sim", ""}},
      {{"--sim=a.toml", "COM1"}, std::nullopt, {"COM1"}, {""}},
      {{"--sim", "--", "x"}, std::nullopt, {"x"}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    ParsedOptions p = parse(c.words);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.value("device"), c.device);
    EXPECT_EQ(p.positional, c.positional);
    EXPECT_EQ(p.after_bare_option, c.after_bare_option);
  }
}

TEST(ProgramOptions, StrayWordIsNamedWithTheFormItWasMeantFor) {
  EXPECT_EQ(stray_word_error(parse({"--device=sim"}), "serdemo"), "");
  // The first stray word is the one reported, so "x" goes unmentioned.
  EXPECT_EQ(stray_word_error(parse({"--sim", "meter.toml", "x"}), "serdemo"),
            "'meter.toml' is not an option; a file for --sim goes as --sim=meter.toml");
  EXPECT_EQ(stray_word_error(parse({"extra", "--sim", "meter.toml"}), "busdemo"),
            "'extra' is not an option; busdemo takes no other words");
}

TEST(ProgramOptions, LineAddressOptionBeatsEnvironment) {
  ScopedEnvironment env;
  env.set("GM_TEST_COM", "/dev/from-env");
  std::string error;
  // With no option given, the variable wins over the default in the third argument.
  EXPECT_EQ(choose_line_address(parse({}), "GM_TEST_COM", "/dev/ttyS0", &error), "/dev/from-env");
  EXPECT_EQ(choose_line_address(parse({"--device=/dev/x"}), "GM_TEST_COM", "/dev/ttyS0", &error),
            "/dev/x");
  EXPECT_EQ(choose_line_address(parse({"--sim"}), "GM_TEST_COM", "/dev/ttyS0", &error), "sim");
  EXPECT_EQ(choose_line_address(parse({"--sim=a.toml"}), "GM_TEST_COM", "/dev/ttyS0", &error),
            "sim:a.toml");
  env.unset("GM_TEST_COM");
  EXPECT_EQ(choose_line_address(parse({}), "GM_TEST_COM", "/dev/ttyS0", &error), "/dev/ttyS0");
  // None of the five choices above may have set an error.
  EXPECT_EQ(error, "");
  // Two options naming the line conflict; the result is ignored here and the error text alone
  // tells.
  choose_line_address(parse({"--sim", "--device=/dev/x"}), "GM_TEST_COM", "/dev/ttyS0", &error);
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace gm
