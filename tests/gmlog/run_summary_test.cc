// The run's summary and its stop record from the readings and slots it
// was given. Expected text: the README's example run (two channels, three
// slots half a second apart) and its lines for readings without a value.
#include "gmlog/run_summary.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

ReadingRecord reading(int channel, std::optional<double> value, const char* status = "ok") {
  ReadingRecord r;
  r.channel = channel;
  r.value = value;
  r.unit = "G";
  r.status = status;
  return r;
}

TEST(RunSummary, TheReadmesExampleRun) {
  RunSummary summary({1, 2}, Unit::kGauss);
  const double slots[] = {0.000033, 0.500522, 1.000529};
  const double ch1[] = {1199.98, 1199.96, 1200.0}, ch2[] = {0.0, 2.62, 5.23};
  for (int i = 0; i < 3; ++i) {
    summary.slot_started(slots[i]);
    summary.add(reading(1, ch1[i]));
    summary.add(reading(2, ch2[i]));
  }
  EXPECT_EQ(summary.text("count reached"),
            "gmlog: count reached after 6 readings (0 failed), 0 overruns; 1.999 readings/s per "
            "channel\n"
            "  ch1  n=3  min=1199.96  max=1200  mean=1199.98  sd=0.02  p-p=0.04 G\n"
            "  ch2  n=3  min=0  max=5.23  mean=2.616666667  sd=2.615  p-p=5.23 G\n");
  Record stop = Record::object();
  summary.fill_stop_record(&stop);
  EXPECT_EQ(stop["readings"], 6);
  EXPECT_EQ(stop["achieved_rate"], 1.999008);  // 2 slots over 1.000496 s: 1.9990085
  EXPECT_EQ(stop["min_interval"], 0.500007);
  EXPECT_EQ(stop["max_interval"], 0.500489);
  EXPECT_EQ(stop["statistics"][1]["count"], 3);
}

TEST(RunSummary, SaysWhyReadingsHadNoValue) {
  RunSummary summary({1, 3}, Unit::kGauss);
  summary.slot_started(0.0);
  for (int i = 0; i < 228; ++i) summary.add(reading(3, std::nullopt, "overload"));
  summary.add(reading(1, 5.0));
  summary.add(reading(1, std::nullopt, "no_probe"));
  summary.add(reading(1, std::nullopt, "failed"));
  summary.add_overruns(4);
  summary.take_back_overruns_to(1);
  summary.add_gap(2.5);
  std::string text = summary.text("duration reached");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "gmlog: duration reached after 231 readings (1 failed), 1 overruns; 0.000 readings/s "
            "per channel");
  EXPECT_NE(text.find("p-p=0 G; no value in 2 readings (1 NO PROBE, 1 failed)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  ch3  no value in 228 readings (228 OVERLOAD)\n"), std::string::npos)
      << text;
  Record stop = Record::object();
  summary.fill_stop_record(&stop);
  EXPECT_EQ(stop["gap_seconds"], 2.5);
  EXPECT_EQ(stop["overruns"], 1);
}

}  // namespace
}  // namespace gm::gmlog
