// gmreport's plots as drawn: the SVG gnuplot wrote read back by
// tests/e2e/gmreport_svg_layout.py (panels, legends and the labels around
// them) for what a person sees: the view, legends outside the data, named
// drift pairs, time ticks that tell the unloads apart, no hover texts of
// the drawing tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmreport::test::ReportText;
using Json = nlohmann::json;

Json layout(const std::string& svg) {
  ChildResult read = run_child({"python3", GM_SOURCE_DIR "/tests/e2e/gmreport_svg_layout.py", svg});
  EXPECT_EQ(read.status, 0) << read.err;
  return read.status == 0 ? Json::parse(read.out) : Json::object();
}

std::vector<std::string> strings(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item.is_string() ? item : item["text"]);
  return out;
}

// Every legend entry of every panel sits outside the panel's data area.
void expect_legends_outside(const Json& drawn) {
  for (const Json& panel : drawn["panels"]) {
    for (const Json& entry : panel["legend"]) {
      EXPECT_TRUE(entry["outside"].get<bool>()) << entry["text"] << " in " << panel["above"];
    }
  }
}

// The probe linearity factors zigzag by 5000 ppm; the later unload has a
// step of +900 ppm at 30000.0 G, which the deviation view must show as
// the one thing that moved.
ReportText zigzag(const std::string& date_line) {
  ReportText text;
  text.date(date_line);
  for (std::size_t k = 0; k < 39; ++k) text.factor(0, k, k % 2 == 0 ? "1.002500" : "0.997500");
  return text;
}

// Unload times are shown with the offset of gmreport's zone.
const Environment kUtc = {{"TZ", "UTC0"}};

class GmreportPlots : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("1990.dat", zigzag("DATE 05-14-1990   TIME 09:05").text());
    dir_.write("1991.dat", zigzag("DATE 05-20-1991   TIME 10:00").factor(0, 0, "1.003400").text());
    dir_.write("ch2.dat", ReportText().channel('2').text());
    dir_.write("noprobe.dat", ReportText()
                                  .date("DATE 06-01-1992   TIME 08:30")
                                  .no_probe()
                                  .factor(2, 0, "1.000100")
                                  .text());
  }

  Json plot(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {"plot"};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back("--output=plot.svg");
    ChildResult drawn = run_gmreport(argv, dir_.path(), kUtc);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    return layout(dir_.path("plot.svg"));
  }

  TempDir dir_{"gmreport-plots"};
};

TEST_F(GmreportPlots, DeviationForOneChannelOverlayOtherwise) {
  const struct {
    std::vector<std::string> words;
    const char* y_label;
  } cases[] = {
      {{"1990.dat", "1991.dat"}, "change from the first (ppm)"},
      {{"1990.dat", "1991.dat", "--view=overlay"}, "factor"},
      {{"1990.dat", "ch2.dat"}, "factor"},  // two channels have no common reference
      {{"1990.dat", "ch2.dat", "--view=deviation"}, "change from the first (ppm)"},
      {{"1990.dat"}, "factor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    Json drawn = plot(c.words);
    ASSERT_EQ(drawn["panels"].size(), 12u);
    std::vector<std::string> left = strings(drawn["panels"][0]["left"]);
    EXPECT_NE(std::find(left.begin(), left.end(), c.y_label), left.end()) << drawn["panels"][0];
    expect_legends_outside(drawn);
    EXPECT_EQ(strings(drawn["titles"]), std::vector<std::string>{"Calibration factors"});
  }
}

TEST_F(GmreportPlots, DeviationShowsTheStepNotTheZigzag) {
  Json drawn = plot({"1990.dat", "1991.dat"});
  const Json& probe_lin = drawn["panels"][0];
  EXPECT_EQ(strings(probe_lin["above"]), std::vector<std::string>{"PROBE LINEARITY FACTORS"});
  EXPECT_EQ(strings(probe_lin["legend"]),
            (std::vector<std::string>{
                "channel 1, probe 1042387, unloaded 1990-05-14T09:05:00+00:00 (the first)",
                "channel 1, probe 1042387, unloaded 1991-05-20T10:00:00+00:00"}));
  // The ppm axis spans 0 to the 900 ppm step, not the 5000 ppm zigzag.
  double low = 1e9, high = -1e9;
  for (const std::string& label : strings(probe_lin["left"])) {
    if (!std::regex_match(label, std::regex("[-+]?[0-9]+"))) continue;
    low = std::min(low, std::stod(label));
    high = std::max(high, std::stod(label));
  }
  EXPECT_GE(low, -100);
  EXPECT_LE(low, 0);
  EXPECT_GE(high, 800);
  EXPECT_LE(high, 1000);
}

TEST_F(GmreportPlots, AChannelWithoutAProbeDrawsNoProbeFactors) {
  Json drawn = plot({"1990.dat", "noprobe.dat"});
  ASSERT_EQ(drawn["panels"].size(), 12u);
  std::string first = "channel 1, probe 1042387, unloaded 1990-05-14T09:05:00+00:00 (the first)";
  std::string second = "channel 1, no probe, unloaded 1992-06-01T08:30:00+00:00";
  for (int t : {0, 1}) {
    EXPECT_EQ(strings(drawn["panels"][t]["legend"]), std::vector<std::string>{first}) << t;
  }
  EXPECT_EQ(strings(drawn["panels"][2]["legend"]), (std::vector<std::string>{first, second}));

  // Alone, the probe panels say why they are empty.
  drawn = plot({"noprobe.dat"});
  for (int t : {0, 1}) {
    EXPECT_EQ(strings(drawn["panels"][t]["legend"]), std::vector<std::string>{}) << t;
    EXPECT_EQ(strings(drawn["panels"][t]["inside"]),
              std::vector<std::string>{"no probe connected: no factors"})
        << t;
  }
}

// Four unloads of one meter channel and its probe on one day, as a lab
// may make them. The largest move of each pair from one unload to the
// next, by hand: probe linearity 30000.0 G 1.000000, 1.000000, 1.000400,
// 1.000900, so +400 then +500 ppm: +500 (not the +900 from the first);
// 15000.0 G -300 and -30000.0 G +50 at the last; meter frequency +70 to
// +10 ppm at the first seven pairs (20 to 50 Hz) at the last, 20 Hz the
// largest.
TEST_F(GmreportPlots, DriftLegendNamesThePairsThatMovedAndTicksTellTheTimesApart) {
  const char* freq[] = {"1.000070", "1.000060", "1.000050", "1.000040",
                        "1.000030", "1.000020", "1.000010"};
  ReportText last;
  last.date("DATE 01-02-2027   TIME 16:40")
      .factor(0, 0, "1.000900")
      .factor(0, 5, "0.999700")
      .factor(0, 38, "1.000050");
  for (std::size_t k = 0; k < 7; ++k) last.factor(2, k, freq[k]);
  dir_.write("a.dat", ReportText().date("DATE 01-02-2027   TIME 11:15").text());
  dir_.write("b.dat", ReportText().date("DATE 01-02-2027   TIME 11:16").text());
  dir_.write("c.dat",
             ReportText().date("DATE 01-02-2027   TIME 14:02").factor(0, 0, "1.000400").text());
  dir_.write("d.dat", last.text());
  ChildResult added = run_gmreport(
      {"archive", "add", "--meter=7400-A", "a.dat", "b.dat", "c.dat", "d.dat"}, dir_.path());
  ASSERT_EQ(added.status, 0) << added.err;

  const struct {
    std::vector<std::string> words;
    const char* title;
    std::vector<std::vector<std::string>> legends;  // of the first panels
    const char* changed_line;  // the text's largest change, where the legend has it
  } cases[] = {
      // A probe's history: its two tables.
      {{"--probe=1042387", "--output=drift.svg"},
       "Drift of probe 1042387",
       {{"30000.0 G (+500 ppm)", "15000.0 G (-300 ppm)", "-30000.0 G (+50 ppm)", "other pairs"},
        {"other pairs"}},
       "  PROBE LINEARITY FACTORS                 +500 ppm at 30000.0\n"},
      // A meter channel's: its ten; --plot is the older name of --output.
      {{"--meter=7400-A", "--channel=1", "--plot=drift.svg"},
       "Drift of meter 7400-A channel 1",
       {{"20.0 Hz (+70 ppm)", "25.0 Hz (+60 ppm)", "30.0 Hz (+50 ppm)", "35.0 Hz (+40 ppm)",
         "40.0 Hz (+30 ppm)", "other pairs"},
        {"other pairs"}},
       "  METER FREQUENCY FACTORS                 +70 ppm at 20.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::string> argv = {"history"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    ChildResult drift = run_gmreport(argv, dir_.path());
    ASSERT_EQ(drift.status, 0) << drift.err;
    Json drawn = layout(dir_.path("drift.svg"));
    EXPECT_EQ(drawn["panels"].size(), c.title[9] == 'p' ? 2u : 10u);
    EXPECT_EQ(strings(drawn["titles"]), std::vector<std::string>{c.title});
    // Below each panel, where the page's right edge cannot cut them off.
    for (const Json& panel : drawn["panels"]) {
      for (const Json& entry : panel["legend"]) {
        EXPECT_EQ(entry["place"], "below") << entry["text"] << " of " << panel["above"];
      }
    }
    for (std::size_t i = 0; i < c.legends.size(); ++i) {
      EXPECT_EQ(strings(drawn["panels"][i]["legend"]), c.legends[i]) << "panel " << i;
    }
    // The text and the plot say the same change, and say what it is from.
    std::vector<std::string> left = strings(drawn["panels"][0]["left"]);
    EXPECT_NE(std::find(left.begin(), left.end(), "change from the unload before (ppm)"),
              left.end())
        << drawn["panels"][0];
    EXPECT_NE(drift.out.find(": 4 unloads, changes from the unload before\n"), std::string::npos)
        << drift.out;
    EXPECT_NE(drift.out.find(c.changed_line), std::string::npos) << drift.out;
    for (const Json& panel : drawn["panels"]) {
      std::vector<std::string> ticks;
      for (const std::string& text : strings(panel["below"])) {
        if (std::regex_match(text, std::regex("2027-01-02 [0-9]{2}:[0-9]{2}"))) {
          ticks.push_back(text);
        }
      }
      EXPECT_GE(ticks.size(), 3u) << panel["above"];
      EXPECT_EQ(std::set<std::string>(ticks.begin(), ticks.end()).size(), ticks.size())
          << panel["above"];
    }
  }
}

}  // namespace
}  // namespace gm::e2e
