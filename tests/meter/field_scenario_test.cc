// The simulated meter's fields that follow time: readings a logger's test
// can know in advance, on every channel.
#include "meter/field_scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>

#include "meter/description_file.h"
#include "meter/gaussmeter.h"

namespace gm::meter {
namespace {

const TimePoint kT0{};

TimePoint at(double seconds) {
  return kT0 +
         std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

// Asks `command` at `seconds` after the meter's first command.
std::string ask(Gaussmeter& meter, const std::string& command, double seconds) {
  meter.receive("\x1b" + command + "\r", at(seconds));
  std::string out;
  while (meter.has_output()) out += static_cast<char>(meter.take_output().value);
  return out;
}

Instrument with_scenarios(const FieldScenario& one, const FieldScenario& two,
                          const FieldScenario& three) {
  Instrument instrument = blank_instrument(Model::kSeries7400);
  const FieldScenario* scenarios[] = {&one, &two, &three};
  for (int i = 0; i < 3; ++i) {
    instrument.channels[i].probe_connected = true;
    instrument.channels[i].scenario = *scenarios[i];
  }
  return instrument;
}

TEST(FieldScenario, ReadingsFollowTheScenarioOnEachChannel) {
  // Channel 1: 1000 G, drifting 36 G an hour (0.01 G a second), a 10 G
  // sine of 40 s, +500 G from 20 s. Channel 2: 100 G with the probe out
  // from 30 s until 35 s. Channel 3: 3400 G, beyond 110 % of 3 kG.
  FieldScenario one;
  one.constant_gauss = 1000.0;
  one.drift_gauss_per_hour = 36.0;
  one.sine_amplitude_gauss = 10.0;
  one.sine_period_seconds = 40.0;
  one.steps = {{20.0, 500.0}};
  FieldScenario two;
  two.constant_gauss = 100.0;
  two.unplugged = {{30.0, 35.0}};
  FieldScenario three;
  three.constant_gauss = 3400.0;
  Gaussmeter meter(with_scenarios(one, two, three));
  ASSERT_EQ(ask(meter, "TEST", 0.0), "TEST\r");  // the scenarios' clock starts here

  // Expected readings by hand: the 3 kG range (the meter's default) shows
  // two decimals, "%+8.2f".
  const struct {
    double seconds;
    const char* command;
    const char* reply;
  } cases[] = {
      {0.0, "ME100000000", "ME1+1000.00\r"},
      {10.0, "ME100000000", "ME1+1010.10\r"},  // 1000 + 0.1 drift + 10 sine (a quarter period)
      {20.0, "ME100000000", "ME1+1500.20\r"},  // half a period: sine 0; the step has come
      {30.0, "ME100000000", "ME1+1490.30\r"},  // three quarters: -10
      {29.9, "ME200000000", "ME2 +100.00\r"},
      {30.0, "ME200000000", "ME2NO PROBE\r"},
      {34.9, "ME200000000", "ME2NO PROBE\r"},
      {35.0, "ME200000000", "ME2 +100.00\r"},
      {1.0, "ME300000000", "ME3OVERLOAD\r"},
      {2.0, "RA35", "RA35\r"},                // 30 kG: now it reads
      {3.0, "ME300000000", "ME3 +3400.0\r"},  // one decimal on 30 kG, "%+8.1f"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " at " + std::to_string(c.seconds));
    EXPECT_EQ(ask(meter, c.command, c.seconds), c.reply);
  }
}

TEST(FieldScenario, NoiseStaysWithinItsBoundAndRepeatsWithTheSeed) {
  FieldScenario noisy;
  noisy.constant_gauss = 1000.0;
  noisy.noise_gauss = 0.5;
  auto readings = [&](std::uint64_t seed) {
    Gaussmeter meter(with_scenarios(noisy, noisy, noisy), {}, seed);
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) texts.push_back(ask(meter, "ME100000000", i * 0.5));
    return texts;
  };
  std::vector<std::string> first = readings(4);
  std::set<std::string> distinct;
  for (const std::string& reply : first) {
    ASSERT_EQ(reply.size(), 12u);
    double value = std::stod(reply.substr(3, 8));
    EXPECT_LE(std::fabs(value - 1000.0), 0.5 + 0.005) << reply;  // + the shown rounding
    distinct.insert(reply);
  }
  EXPECT_GT(distinct.size(), 50u);  // really noise, not a constant
  EXPECT_EQ(readings(4), first);
  EXPECT_NE(readings(5), first);
}

TEST(FieldScenario, NoiseDoesNotDependOnOtherChannelsOrCommands) {
  FieldScenario noisy;
  noisy.constant_gauss = 200.0;
  noisy.noise_gauss = 1.0;
  Gaussmeter alone(with_scenarios(noisy, noisy, noisy), {}, 9);
  Gaussmeter busy(with_scenarios(noisy, noisy, noisy), {}, 9);
  for (int i = 0; i < 20; ++i) {
    ask(busy, "ME200000000", i);
    ask(busy, "$*ST10", i);
    EXPECT_EQ(ask(alone, "ME100000000", i), ask(busy, "ME100000000", i));
  }
}

TEST(FieldScenario, DescriptionKeys) {
  DescriptionResult r = parse_description(R"(
[[channel]]
[channel.field]
constant = 12.5
drift_per_hour = -3
sine_amplitude = 0.5
sine_period = 60
steps = [{ at = 30, by = 100.0 }, { at = 50, by = -100 }]
noise = 0.01
unplugged = [{ from = 40, until = 45 }]
[[channel]]
field = 7.5
)",
                                          "test.toml");
  ASSERT_TRUE(r.description) << r.error.message();
  const Instrument& instrument = r.description->instrument;
  ASSERT_TRUE(instrument.channels[0].scenario);
  const FieldScenario& f = *instrument.channels[0].scenario;
  EXPECT_EQ(f.constant_gauss, 12.5);
  EXPECT_EQ(f.drift_gauss_per_hour, -3.0);
  EXPECT_EQ(f.sine_amplitude_gauss, 0.5);
  EXPECT_EQ(f.sine_period_seconds, 60.0);
  ASSERT_EQ(f.steps.size(), 2u);
  EXPECT_EQ(f.steps[1].at_seconds, 50.0);
  EXPECT_EQ(f.steps[1].by_gauss, -100.0);
  EXPECT_EQ(f.noise_gauss, 0.01);
  ASSERT_EQ(f.unplugged.size(), 1u);
  EXPECT_EQ(f.unplugged[0].from_seconds, 40.0);
  EXPECT_EQ(f.unplugged[0].until_seconds, 45.0);
  // A plain number stays the constant field it always was.
  EXPECT_FALSE(instrument.channels[1].scenario);
  EXPECT_EQ(instrument.channels[1].field_gauss, 7.5);
}

TEST(FieldScenario, MalformedFieldTablesNameLineAndReason) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[[channel]]\n[channel.field]\nconstnat = 1\n",
       "test.toml:3: unknown key \"constnat\" in [channel.field]"},
      {"[[channel]]\n[channel.field]\nnoise = -1\n", "test.toml:3: \"noise\" must not be negative"},
      {"[[channel]]\n[channel.field]\nsteps = [{ at = 1 }]\n",
       "test.toml:3: \"steps\" must be a list of { at = SECONDS, by = ... } tables"},
      {"[[channel]]\n[channel.field]\nunplugged = [{ from = 1, to = 2 }]\n",
       "test.toml:3: unknown key \"to\" in an entry of \"unplugged\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DescriptionResult r = parse_description(c.text, "test.toml");
    EXPECT_FALSE(r.description);
    EXPECT_EQ(r.error.message(), c.message);
  }
}

}  // namespace
}  // namespace gm::meter
