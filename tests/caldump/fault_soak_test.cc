// The fault soak in the normal suite: a few hundred whole unloads with
// faults on the meter's replies. The long soak is caldump_fault_soak.
#include "tests/caldump/fault_soak.h"

#include <gtest/gtest.h>

#include "meter/description_file.h"
#include "meter/sample_instrument.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {
namespace {

constexpr int kRunsPerKind = 30;

meter::Instrument three_probes() {
  meter::DescriptionResult loaded =
      meter::load_description_file(GM_SOURCE_DIR "/meter/examples/three_probes.toml");
  if (!loaded.description) ADD_FAILURE() << loaded.error.message();
  return loaded.description ? loaded.description->instrument : meter::builtin_sample_instrument();
}

SoakTally soak(const std::vector<SoakRun>& runs) {
  TempDir dir("caldump-soak");
  FaultSoak unloads(three_probes(), dir.path());
  SoakTally tally;
  for (const SoakRun& run : runs) {
    SoakResult result = unloads.run(run);
    EXPECT_NE(result.outcome, SoakOutcome::kWrongReport)
        << run.fault << " seed " << run.seed << " status " << result.status;
    tally.add(run.fault, result);
  }
  std::printf("%s", tally.text().c_str());
  return tally;
}

class FaultSoakTest : public testing::TestWithParam<std::string> {};

TEST_P(FaultSoakTest, NeverAWrongReportAndMostRunsRecover) {
  std::vector<SoakRun> runs;
  std::vector<double> rates = soak_rates(kRunsPerKind);
  for (int i = 0; i < kRunsPerKind; ++i) {
    runs.push_back(
        {GetParam(), soak_fault_kinds(rates[i]).at(GetParam()), static_cast<std::uint64_t>(i + 1)});
  }
  SoakTally tally = soak(runs);
  EXPECT_EQ(tally.count(SoakOutcome::kWrongReport), 0);
  EXPECT_EQ(tally.count(SoakOutcome::kOtherStatus), 0);
  // Glitches are worked through, not given up on: at the lower rates every
  // run ends with the reports.
  EXPECT_GE(tally.recovered_runs(), kRunsPerKind / 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultSoakTest,
                         testing::Values("stray", "stray CR", "short", "long", "drop", "slow",
                                         "parity", "framing", "overrun", "noise"),
                         [](const auto& kind) {
                           std::string name = kind.param;
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

TEST(FaultSoak, EveryKindAtOnce) {
  std::vector<SoakRun> runs;
  std::vector<double> rates = soak_rates(kRunsPerKind);
  for (int i = 0; i < kRunsPerKind; ++i) {
    runs.push_back(
        {"all kinds", every_kind_at_once(rates[i]), static_cast<std::uint64_t>(100 + i)});
  }
  SoakTally tally = soak(runs);
  EXPECT_EQ(tally.count(SoakOutcome::kWrongReport), 0);
  EXPECT_EQ(tally.count(SoakOutcome::kOtherStatus), 0);
}

// Noise that turns a digit into another digit shows in no reply: without
// --verify it gives wrong reports (the soak sees them: this is what makes
// its "never" worth something); with --verify none. Rates from 1 % up, so
// that the unverified runs meet such damage.
TEST(FaultSoak, DigitNoiseNeedsVerify) {
  std::vector<SoakRun> plain;
  std::vector<SoakRun> verified;
  std::vector<double> rates = soak_rates(kRunsPerKind, 0.01, 0.1);
  for (int i = 0; i < kRunsPerKind; ++i) {
    auto seed = static_cast<std::uint64_t>(200 + i);
    plain.push_back({"digit noise", digit_noise_rules(rates[i]), seed, false});
    verified.push_back({"digit noise", digit_noise_rules(rates[i]), seed, true});
  }
  TempDir dir("caldump-soak");
  FaultSoak unloads(three_probes(), dir.path());
  SoakTally plain_tally;
  for (const SoakRun& run : plain) plain_tally.add(run.fault, unloads.run(run));
  std::printf("without --verify:\n%s", plain_tally.text().c_str());
  // The meter says such damage shows in no reply, and the soak counts it apart.
  EXPECT_GT(plain_tally.count(SoakOutcome::kHiddenDamage), 0);
  EXPECT_EQ(plain_tally.count(SoakOutcome::kWrongReport), 0);

  std::printf("with --verify:\n");
  SoakTally verified_tally = soak(verified);
  EXPECT_EQ(verified_tally.count(SoakOutcome::kWrongReport), 0);
  EXPECT_EQ(verified_tally.count(SoakOutcome::kOtherStatus), 0);
}

// Damage that repeats on the next reply the same way: readings taken one
// right after the other would agree on it. Without --verify it gives
// reports the soak counts as hidden damage; with it, no wrong report, and
// at the low rates (0.1 % to 0.3 %) all but a few runs end with the
// reports. The long soak (caldump_fault_soak --group=repeat+verify) runs
// thousands.
TEST(FaultSoak, RepeatingDamageNeedsVerify) {
  TempDir dir("caldump-soak");
  FaultSoak unloads(three_probes(), dir.path());
  SoakTally plain;
  for (double rate : soak_rates(10, 0.01, 0.1)) {
    plain.add("repeat plain", unloads.run({"repeat plain", repeating_damage_rules(rate), 300}));
  }
  std::printf("without --verify:\n%s", plain.text().c_str());
  EXPECT_GT(plain.count(SoakOutcome::kHiddenDamage), 0);

  std::vector<SoakRun> everywhere;
  std::vector<SoakRun> low;
  std::vector<double> rates = soak_rates(kRunsPerKind);
  std::vector<double> low_rates = soak_rates(kRunsPerKind, 0.001, 0.003);
  for (int i = 0; i < kRunsPerKind; ++i) {
    auto seed = static_cast<std::uint64_t>(400 + i);
    everywhere.push_back({"repeat+verify", repeating_damage_rules(rates[i]), seed, true});
    low.push_back({"repeat+verify low", repeating_damage_rules(low_rates[i]), seed, true});
  }
  SoakTally verified = soak(everywhere);
  EXPECT_EQ(verified.count(SoakOutcome::kWrongReport), 0);
  EXPECT_EQ(verified.count(SoakOutcome::kOtherStatus), 0);
  SoakTally at_low_rates = soak(low);
  EXPECT_EQ(at_low_rates.count(SoakOutcome::kWrongReport), 0);
  EXPECT_GE(at_low_rates.count(SoakOutcome::kSameReports), kRunsPerKind * 95 / 100);
}

// Damage that no vote of a few readings sees through: results that repeat
// at independent strikes (some replies hot), bursts of adjacent replies,
// lost probe bits, and (with --verify=4, the default cannot see it) a
// damaged reply sent again when its command is asked again. Never a wrong
// report from 0.1 % to 10 % of replies; at 0.1 % to 0.3 % nearly every run
// ends with the reports. Lost probe bits strike only the three STATUS
// replies of a run, so they are soaked up to 40 %.
struct HiddenKind {
  const char* kind;
  int least_lead;  // --verify=N, 0 for the default
  double highest;  // the highest rate soaked
};

class HiddenDamageSoak : public testing::TestWithParam<HiddenKind> {};

TEST_P(HiddenDamageSoak, NeverAWrongReport) {
  const HiddenKind& k = GetParam();
  std::vector<SoakRun> everywhere;
  std::vector<SoakRun> low;
  std::vector<double> rates = soak_rates(kRunsPerKind, 0.001, k.highest);
  std::vector<double> low_rates = soak_rates(kRunsPerKind, 0.001, 0.003);
  for (int i = 0; i < kRunsPerKind; ++i) {
    auto seed = static_cast<std::uint64_t>(500 + i);
    everywhere.push_back(
        {k.kind, hidden_damage_kinds(rates[i]).at(k.kind), seed, true, k.least_lead});
    low.push_back({std::string(k.kind) + " low", hidden_damage_kinds(low_rates[i]).at(k.kind),
                   seed + 1000, true, k.least_lead});
  }
  SoakTally tally = soak(everywhere);
  EXPECT_EQ(tally.count(SoakOutcome::kWrongReport), 0);
  EXPECT_EQ(tally.count(SoakOutcome::kOtherStatus), 0);
  SoakTally at_low_rates = soak(low);
  EXPECT_EQ(at_low_rates.count(SoakOutcome::kWrongReport), 0);
  EXPECT_GE(at_low_rates.count(SoakOutcome::kSameReports), kRunsPerKind * 95 / 100);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HiddenDamageSoak,
                         testing::Values(HiddenKind{"same", 0, 0.1}, HiddenKind{"burst", 0, 0.1},
                                         HiddenKind{"probe loss", 0, 0.4},
                                         HiddenKind{"reask", 4, 0.1}),
                         [](const auto& kind) {
                           std::string name = kind.param.kind;
                           for (char& c : name) c = c == ' ' ? '_' : c;
                           return name;
                         });

// At 1 % of replies damaged, uniformly (no reply hot) with results that
// repeat, nine runs in ten end with the reports and none with a wrong one.
TEST(FaultSoak, OnePercentUniformDamageMostlyEndsWithReports) {
  std::vector<SoakRun> runs;
  for (int i = 0; i < kRunsPerKind; ++i) {
    std::vector<meter::ReplyFaultRule> rules = hidden_damage_kinds(0.01).at("same");
    rules[0].hot = 0.0;
    runs.push_back({"same 1 %", rules, static_cast<std::uint64_t>(700 + i), true});
  }
  SoakTally tally = soak(runs);
  EXPECT_EQ(tally.count(SoakOutcome::kWrongReport), 0);
  EXPECT_GE(tally.count(SoakOutcome::kSameReports), kRunsPerKind * 9 / 10);
}

// A wrong report the meter could not help making visible is told apart:
// short and long on every EEPROM reply turn its last digit into the one
// before it at full length, which no check sees.
TEST(FaultSoak, HiddenDamageIsNotAWrongReport) {
  TempDir dir("caldump-soak");
  FaultSoak unloads(three_probes(), dir.path());
  std::vector<meter::ReplyFaultRule> rules(2);
  rules[0].kind = meter::ReplyFault::kShort;
  rules[1].kind = meter::ReplyFault::kLong;
  for (auto& r : rules) r.command = "$*ER";
  SoakResult result = unloads.run({"short and long", rules, 1});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.outcome, SoakOutcome::kHiddenDamage);
}

}  // namespace
}  // namespace gm::caldump
