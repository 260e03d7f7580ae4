// The numbers `gmlog plot` hands gnuplot: where a channel's line breaks,
// and every log drawn in the first log's unit, limits too.
#include "gmlog/plot_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

namespace gm::gmlog {
namespace {

// A log from JSON Lines text, one record a line.
PlottedLog log_of(const std::string& name, const std::string& jsonl) {
  PlottedLog log{name, {}};
  std::istringstream lines(jsonl);
  for (std::string line; std::getline(lines, line);) log.records.push_back(Record::parse(line));
  return log;
}

// The data block `name` of `script`, its lines between "NAME << EOD" and "EOD".
std::string block(const std::string& script, const std::string& name) {
  std::string head = name + " << EOD\n";
  std::size_t at = script.find(head);
  if (at == std::string::npos) return "(no block " + name + ")";
  at += head.size();
  return script.substr(at, script.find("EOD\n", at) - at);
}

// The limit lines of a script: the value each is drawn at, by its key text.
std::map<std::string, double> limit_lines(const std::string& script) {
  static const std::regex line(R"(, (\S+) with lines dashtype 2 linecolor 'red' title '([^']*)')");
  std::map<std::string, double> out;
  for (std::sregex_iterator m(script.begin(), script.end(), line), end; m != end; ++m) {
    out[(*m)[2]] = std::strtod((*m)[1].str().c_str(), nullptr);
  }
  return out;
}

// The values of a block's "time value" lines, in order.
std::vector<double> values(const std::string& data) {
  std::vector<double> out;
  std::istringstream lines(data);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    out.push_back(std::strtod(line.c_str() + line.find(' ') + 1, nullptr));
  }
  return out;
}

std::string reading(int channel, const std::string& utc, const std::string& value,
                    const std::string& unit) {
  return R"({"type":"reading","channel":)" + std::to_string(channel) + R"(,"utc":"2027-01-02T)" +
         utc + R"(Z","value":)" + value + R"(,"unit":")" + unit + R"(","status":")" +
         (value == "null" ? "failed" : "ok") + "\"}\n";
}

TEST(PlotScript, TheLineBreaksAtAFailedReadingAGapAndAResume) {
  // Channel 1 read at :05 and :07 with a failure between, a gap of the
  // whole meter, the log's stop, then the same log continued (--append)
  // at 13:05:00. A gap on channel 2 alone does not break channel 1.
  PlottedLog log = log_of(
      "field.jsonl",
      R"({"type":"start","unit":"G","limits":[]})"
      "\n" +
          reading(1, "13:04:05.000000", "10.5", "G") + reading(2, "13:04:05.500000", "3", "G") +
          reading(1, "13:04:06.000000", "null", "G") + reading(1, "13:04:07.000000", "12", "G") +
          R"({"type":"gap","channel":2,"utc":"2027-01-02T13:04:07.500000Z"})"
          "\n" +
          reading(1, "13:04:08.000000", "12.5", "G") +
          R"({"type":"gap","channel":"all","utc":"2027-01-02T13:04:09.000000Z"})"
          "\n" +
          reading(1, "13:04:10.000000", "13", "G") +
          R"({"type":"stop","utc":"2027-01-02T13:04:11.000000Z"})"
          "\n"
          R"({"type":"event","channel":"all","utc":"2027-01-02T13:05:00.000000Z","kind":"resume"})"
          "\n" +
          reading(1, "13:05:00.000000", "14", "G"));
  PlotScript plot = plot_script({log}, "out.svg");
  ASSERT_EQ(plot.error, "");
  // Seconds since 1970 of 2027-01-02T13:04:05Z: 1798895045 (date -u -d
  // 2027-01-02T13:04:05Z +%s). gnuplot breaks a line at a blank line.
  EXPECT_EQ(block(plot.text, "$log1ch1"),
            "1798895045.000000 10.5\n"
            "\n"  // the failed reading
            "1798895047.000000 12\n"
            "1798895048.000000 12.5\n"
            "\n"  // the gap
            "1798895050.000000 13\n"
            "\n"  // the resume
            "1798895100.000000 14\n");
  // Channel 2: its own gap, the meter's and the resume.
  EXPECT_EQ(block(plot.text, "$log1ch2"), "1798895045.500000 3\n\n\n\n");
}

// The second log's values and limits in the first log's unit, the axis
// and the limits' key naming it. Expected values from 1 T = 10^4 G,
// 1 kG = 10^3 G, 1 mT = 10 G, written out by hand.
TEST(PlotScript, LogsInOtherUnitsAreDrawnInTheFirstLogsUnit) {
  const struct {
    std::string first, second;     // the logs' units
    std::string value, low, high;  // the second log's reading and limits
    double expected, expected_low, expected_high;
    std::string low_key, high_key;  // the limits' key texts
  } cases[] = {
      {"mT", "G", "-250.0", "-300", "-200", -25.0, -30, -20, "low limit -30 mT",
       "high limit -20 mT"},
      {"G", "mT", "2.5", "2", "3", 25.0, 20, 30, "low limit 20 G", "high limit 30 G"},
      {"T", "G", "12345", "10000", "15000", 1.2345, 1, 1.5, "low limit 1 T", "high limit 1.5 T"},
      {"kG", "T", "0.5", "0.45", "0.55", 5.0, 4.5, 5.5, "low limit 4.5 kG", "high limit 5.5 kG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second + " drawn in " + c.first);
    PlottedLog first = log_of("a.csv", R"({"type":"start","unit":")" + c.first +
                                           R"(","limits":[]})"
                                           "\n" +
                                           reading(1, "13:04:05.000000", "1", c.first));
    PlottedLog second = log_of("b.jsonl", R"({"type":"start","unit":")" + c.second +
                                              R"(","limits":[{"channel":1,"low":)" + c.low +
                                              R"(,"high":)" + c.high +
                                              R"(}]})"
                                              "\n" +
                                              reading(1, "13:04:06.000000", c.value, c.second));
    PlotScript plot = plot_script({first, second}, "out.svg");
    ASSERT_EQ(plot.error, "");
    EXPECT_EQ(values(block(plot.text, "$log1ch1")), std::vector<double>{1.0});
    EXPECT_EQ(values(block(plot.text, "$log2ch1")), std::vector<double>{c.expected});
    EXPECT_NE(plot.text.find("set ylabel 'Field (" + c.first + ")'"), std::string::npos);
    EXPECT_EQ(plot.text.find("set ylabel 'Field (" + c.second + ")'"), std::string::npos);
    EXPECT_EQ(limit_lines(plot.text),
              (std::map<std::string, double>{{c.low_key, c.expected_low},
                                             {c.high_key, c.expected_high}}));
    EXPECT_NE(plot.text.find("'b.jsonl (converted from " + c.second + ")'"), std::string::npos);
  }
}

TEST(PlotScript, AUnitThatCannotBeConvertedIsAnError) {
  PlottedLog gauss = log_of("a.csv", reading(1, "13:04:05.000000", "1", "G"));
  PlottedLog odd = log_of("b.csv", reading(1, "13:04:06.000000", "1", "Oe"));
  PlotScript plot = plot_script({gauss, odd}, "out.svg");
  EXPECT_EQ(plot.error, "b.csv: the unit \"Oe\" is not G, kG, mT or T, so Oe cannot be drawn in G");
  EXPECT_EQ(plot.text, "");
  // Logs all in that unit need no conversion.
  PlotScript same = plot_script({odd, odd}, "out.svg");
  EXPECT_EQ(same.error, "");
  EXPECT_NE(same.text.find("set ylabel 'Field (Oe)'"), std::string::npos);
}

}  // namespace
}  // namespace gm::gmlog
