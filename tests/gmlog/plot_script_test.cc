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

// The limits a script draws for `block` (e.g. "$log2ch1limits"): the key
// text of its line, and each value it is drawn at.
std::map<std::string, std::vector<double>> limit_lines(const std::string& script,
                                                       const std::string& name) {
  static const std::regex line(R"((\$\w+limits) using 1:2 with lines [^,]*title '([^']*)')");
  std::map<std::string, std::vector<double>> out;
  for (std::sregex_iterator m(script.begin(), script.end(), line), end; m != end; ++m) {
    if ((*m)[1] == name) out[(*m)[2]] = values(block(script, name));
  }
  return out;
}

// The y ranges a script sets, panel by panel.
std::vector<std::pair<double, double>> y_ranges(const std::string& script) {
  static const std::regex range(R"(set yrange \[(\S+):(\S+)\])");
  std::vector<std::pair<double, double>> out;
  for (std::sregex_iterator m(script.begin(), script.end(), range), end; m != end; ++m) {
    out.emplace_back(std::strtod((*m)[1].str().c_str(), nullptr),
                     std::strtod((*m)[2].str().c_str(), nullptr));
  }
  return out;
}

// How often `text` occurs in `script`.
int occurrences(const std::string& script, const std::string& text) {
  int n = 0;
  for (std::size_t at = script.find(text); at != std::string::npos; at = script.find(text, at + 1))
    ++n;
  return n;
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
  // A line through one reading draws nothing: the readings with a break
  // on both sides (10.5, 13, 14; channel 2's 3) are drawn as points too.
  EXPECT_EQ(block(plot.text, "$log1ch1lone"),
            "1798895045.000000 10.5\n1798895050.000000 13\n1798895100.000000 14\n");
  EXPECT_EQ(block(plot.text, "$log1ch2lone"), "1798895045.500000 3\n");
  EXPECT_NE(plot.text.find("$log1ch1lone using 1:2 with points linetype 1 "), std::string::npos);
}

// The second log's values and limits in the first log's unit, the axis
// and the limits' key naming it. Expected values from 1 T = 10^4 G,
// 1 kG = 10^3 G, 1 mT = 10 G, written out by hand.
TEST(PlotScript, LogsInOtherUnitsAreDrawnInTheFirstLogsUnit) {
  const struct {
    std::string first, second;     // the logs' units
    std::string value, low, high;  // the second log's reading and limits
    double expected, expected_low, expected_high;
    std::string key;  // the limits' key text
  } cases[] = {
      {"mT", "G", "-250.0", "-300", "-200", -25.0, -30, -20, "limits -30 to -20 mT"},
      {"G", "mT", "2.5", "2", "3", 25.0, 20, 30, "limits 20 to 30 G"},
      {"T", "G", "12345", "10000", "15000", 1.2345, 1, 1.5, "limits 1 to 1.5 T"},
      {"kG", "T", "0.5", "0.45", "0.55", 5.0, 4.5, 5.5, "limits 4.5 to 5.5 kG"},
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
    // Drawn from the log's one reading to itself, low then high.
    EXPECT_EQ(limit_lines(plot.text, "$log2ch1limits"),
              (std::map<std::string, std::vector<double>>{
                  {c.key, {c.expected_low, c.expected_low, c.expected_high, c.expected_high}}}));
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

// Two logs an hour apart: a.csv 13:04:05 to 13:04:07 with channel 1
// only, its limits -250 and -240 G at the very edge of its readings;
// b.jsonl 14:00:00 to 14:00:10 with channel 1 and a channel 2 that read
// OVERLOAD throughout, a mark between. Seconds since 1970 (date -u -d
// 2027-01-02T13:04:05Z +%s): 13:04:05 is 1798895045, 14:00:00 1798898400.
struct TwoLogs {
  PlottedLog a = log_of(
      "a.csv", R"({"type":"start","unit":"G","limits":[{"channel":1,"low":-250,"high":-240}]})"
               "\n" +
                   reading(1, "13:04:05.000000", "-250", "G") +
                   reading(1, "13:04:06.000000", "-245", "G") +
                   reading(1, "13:04:07.000000", "-240", "G"));
  PlottedLog b = log_of(
      "b.jsonl",
      R"({"type":"start","unit":"G","limits":[{"channel":1,"low":-245,"high":-235}]})"
      "\n" +
          overload(2, "14:00:00.000000") + reading(1, "14:00:00.000000", "-238", "G") +
          R"({"type":"event","channel":"all","utc":"2027-01-02T14:00:05.000000Z","kind":"mark","detail":"3"})"
          "\n" +
          overload(2, "14:00:10.000000") + reading(1, "14:00:10.000000", "-237", "G"));

  static std::string overload(int channel, const std::string& utc) {
    return R"({"type":"reading","channel":)" + std::to_string(channel) + R"(,"utc":"2027-01-02T)" +
           utc +
           R"(Z","value":null,"unit":"G","status":"overload"})"
           "\n";
  }
};

TEST(PlotScript, EveryPanelSpansTheTimeOfAllLogsInTheSameFrame) {
  TwoLogs logs;
  std::string script = plot_script({logs.a, logs.b}, "out.png").text;
  // One time axis, from the first reading of any log to the last, set
  // before the panels and never again; the plot area's left and right
  // edges fixed on the page, so a wider key or tick label moves no panel.
  std::size_t panels = script.find("set multiplot");
  ASSERT_NE(panels, std::string::npos);
  EXPECT_EQ(occurrences(script, "set xrange"), 1) << script;
  EXPECT_LT(script.find("set xrange [1798895045.000000:1798898410.000000]\n"), panels) << script;
  EXPECT_LT(script.find("set lmargin at screen "), panels) << script;
  EXPECT_LT(script.find("set rmargin at screen "), panels) << script;
  EXPECT_EQ(occurrences(script, "margin"), 2) << script;
  EXPECT_EQ(script.find("autoscale"), std::string::npos) << script;
  EXPECT_EQ(script.find("key outside"), std::string::npos) << script;
}

TEST(PlotScript, EachLogsLimitsSpanItsOwnTimeInsideTheFrame) {
  TwoLogs logs;
  std::string script = plot_script({logs.a, logs.b}, "out.svg").text;
  EXPECT_EQ(block(script, "$log1ch1limits"),
            "1798895045.000000 -250\n1798895047.000000 -250\n\n"
            "1798895045.000000 -240\n1798895047.000000 -240\n\n");
  EXPECT_EQ(block(script, "$log2ch1limits"),
            "1798898400.000000 -245\n1798898410.000000 -245\n\n"
            "1798898400.000000 -235\n1798898410.000000 -235\n\n");
  // Channel 1's frame holds -250 (a's low limit and reading) to -235 (b's
  // high limit) with room: a limit on the frame cannot be seen.
  std::vector<std::pair<double, double>> ranges = y_ranges(script);
  ASSERT_EQ(ranges.size(), 2u) << script;
  auto [bottom, top] = ranges[0];
  EXPECT_LT(bottom, -250 - 0.02 * 15) << script;
  EXPECT_GT(top, -235 + 0.02 * 15) << script;
  EXPECT_GT(bottom, -250 - 0.5 * 15) << "the data squeezed into a strip";
  EXPECT_LT(top, -235 + 0.5 * 15) << "the data squeezed into a strip";
}

TEST(PlotScript, MarksCrossThePanelNamedAndAChannelWithoutValuesSaysWhy) {
  TwoLogs logs;
  std::string script = plot_script({logs.a, logs.b}, "out.svg").text;
  // 14:00:05 is 1798898405; the mark on both panels (of channel "all").
  EXPECT_EQ(occurrences(script,
                        "set arrow from 1798898405.000000, graph 0 to "
                        "1798898405.000000, graph 1 "),
            2)
      << script;
  EXPECT_EQ(occurrences(script, "set label 'mark 3' at 1798898405.000000, graph 1 "), 2) << script;
  // Channel 2 read only OVERLOAD: its panel says so on the logs' time
  // axis, not over a range of its own.
  std::size_t panel = script.find("set title 'Channel 2'");
  ASSERT_NE(panel, std::string::npos);
  std::string second = script.substr(panel);
  EXPECT_NE(second.find("'no reading with a value (2 OVERLOAD)' at graph 0.5, graph 0.5"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("xrange"), std::string::npos) << second;
}

}  // namespace
}  // namespace gm::gmlog
