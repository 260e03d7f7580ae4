/*
 * Runs the gmsim option parser on whole argument lists and checks either the configuration it
 * fills in or the exact text of its error. One mixed list covers accepted spellings, with values
 * both after a space and after an equals sign; a table of short lists covers refusals.
 */
#include "gmsim/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace gm::gmsim {
namespace {

TEST(GmsimCommandLine, ParsesOptions) {
  const char* argv[] = {"gmsim",           "--device", "/dev/ttyUSB3",
                        "--line=4800,7O1", "--seed=9", "--silent-from=12",
                        "--switched-off",  "--pace",   "meter.toml"};
  // The 9 counts every entry of argv, the program name included; the list has no closing null, so
  // a larger count would read past it.
  GmsimCommandLine parsed = parse_gmsim_command_line(9, argv);
  ASSERT_EQ(parsed.error, "");
  const GmsimConfig& c = parsed.config;
  EXPECT_EQ(c.device, "/dev/ttyUSB3");
  // 7O1 is seven data bits, odd parity and one stop bit.
  EXPECT_EQ(c.line, (LineFormat{4800, 7, Parity::kOdd, 1}));
  EXPECT_EQ(c.seed, 9u);
  EXPECT_EQ(c.faults.silent_from, 12u);
  EXPECT_TRUE(c.faults.switched_off);
  EXPECT_TRUE(c.pace);
  EXPECT_EQ(c.description, "meter.toml");
  const struct {
    std::vector<const char*> argv;
    const char* error;
  } bad[] = {
      {{"gmsim", "a.toml", "b.toml"}, "give at most one description file"},
      {{"gmsim", "--silent-from=0"}, "bad --silent-from \"0\" (a command number from 1)"},
      {{"gmsim", "--link=x", "--device=/dev/null"},
       "--link is for the pseudo-terminal; not with --device"},
      {{"gmsim", "--refuse=9:meter:1"},
       "bad refused address \"9:meter:1\" (CHANNEL:meter|probe:ADDRESS, e.g. 2:meter:58)"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.error);
    EXPECT_EQ(parse_gmsim_command_line(static_cast<int>(b.argv.size()), b.argv.data()).error,
              b.error);
  }
}

}  // namespace
}  // namespace gm::gmsim
