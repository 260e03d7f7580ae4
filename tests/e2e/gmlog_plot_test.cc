// gmlog plot end to end, read by the numbers gnuplot is given: a stand-in
// gnuplot on PATH keeps the script it was handed and makes the picture
// file, so the test reads the data and the axis texts, not a drawing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

// One channel, a flat -250 G without noise.
const char kFlatField[] = R"(model = "SERIES-7400"
[[channel]]
field = { constant = -250.0 }
[channel.probe]
)";

// gnuplot's stand-in: copies its script to $GM_TEST_GNUPLOT_SCRIPT and
// writes an empty picture where the script's "set output" says.
const char kStandInGnuplot[] = R"(#!/bin/sh
cp "$1" "$GM_TEST_GNUPLOT_SCRIPT" || exit 1
output=$(sed -n "s/^set output '\(.*\)'$/\1/p" "$1")
: > "$output"
)";

// The values of every data line of the script's block `name`.
std::vector<double> block_values(const std::string& script, const std::string& name) {
  std::vector<double> out;
  std::size_t at = script.find(name + " << EOD\n");
  if (at == std::string::npos) return out;
  std::istringstream lines(script.substr(at + name.size() + 8));
  for (std::string line; std::getline(lines, line) && line != "EOD";) {
    if (!line.empty()) out.push_back(std::strtod(line.c_str() + line.find(' ') + 1, nullptr));
  }
  return out;
}

TEST(GmlogPlot, LogsInDifferentUnitsAreDrawnInTheFirstLogsUnit) {
  TempDir dir("gmlog-plot");
  std::string meter = dir.write("meter.toml", kFlatField);
  std::string in_gauss = dir.path("a.csv"), in_millitesla = dir.path("b.jsonl");
  ChildResult g = run_child({built_program("gmlog"), "--sim=" + meter, "--fast", "--count=5",
                             "--limit=1:-300:-200", "--output=" + in_gauss});
  ASSERT_EQ(g.status, 0) << g.err;
  ChildResult mt = run_child({built_program("gmlog"), "--sim=" + meter, "--fast", "--count=5",
                              "--unit=mT", "--output=" + in_millitesla});
  ASSERT_EQ(mt.status, 0) << mt.err;
  std::string bin = dir.path("bin");
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  std::string gnuplot = dir.write("bin/gnuplot", kStandInGnuplot);
  ASSERT_EQ(chmod(gnuplot.c_str(), 0755), 0);

  // -250 G is -25 mT (1 mT = 10 G); the limits -300 and -200 G are -30
  // and -20 mT.
  const struct {
    std::vector<std::string> logs;
    std::string unit;
    double value, low, high;
  } cases[] = {
      {{in_millitesla, in_gauss}, "mT", -25.0, -30.0, -20.0},
      {{in_gauss, in_millitesla}, "G", -250.0, -300.0, -200.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("first " + c.logs[0]);
    std::string script = dir.path("script.gp");
    ChildSetup setup;
    setup.environment = {{"PATH", bin + ":" + std::getenv("PATH")},
                         {"GM_TEST_GNUPLOT_SCRIPT", script}};
    std::string svg = dir.path("field.svg");
    ChildResult r =
        run_child({built_program("gmlog"), "plot", c.logs[0], c.logs[1], "--output=" + svg}, setup);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string text = read_file(script);
    EXPECT_EQ(block_values(text, "$log1ch1"), std::vector<double>(5, c.value));
    EXPECT_EQ(block_values(text, "$log2ch1"), std::vector<double>(5, c.value));
    EXPECT_NE(text.find("set ylabel 'Field (" + c.unit + ")'\n"), std::string::npos) << text;
    // The limits, drawn where they are (over the first log in G, which
    // had them) and named in the plot's unit.
    std::string limits = c.logs[0] == in_gauss ? "$log1ch1limits" : "$log2ch1limits";
    EXPECT_EQ(block_values(text, limits), (std::vector<double>{c.low, c.low, c.high, c.high}));
    std::smatch key;
    ASSERT_TRUE(std::regex_search(
        text, key,
        std::regex("\\" + limits + " using 1:2 with lines [^,]* title 'limits (\\S+) to (\\S+) " +
                   c.unit + "'")))
        << text;
    EXPECT_EQ(std::strtod(key[1].str().c_str(), nullptr), c.low);
    EXPECT_EQ(std::strtod(key[2].str().c_str(), nullptr), c.high);
  }
}

// What a person typing "gmlog plot --help" wants: the plot command's
// usage, not the logger's options.
TEST(GmlogPlot, HelpAfterPlotShowsThePlotCommand) {
  ChildResult r = run_child({built_program("gmlog"), "plot", "--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Usage: gmlog plot LOG... --output=OUT.svg|OUT.png\n")) << r.out;
  EXPECT_NE(r.out.find("  --output=FILE "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("--device"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace gm::e2e
