// The line cost of caldump --verify: exchanges of whole in-process unloads
// of meter/examples/three_probes.toml against the simulated meter, with
// and without --verify, on a clean line and with damage no check of one
// reply sees (the same result at every strike, uniformly or with a fifth
// of the replies struck five times as often; plain digit noise) on 0.3 %,
// 1 % and 3 % of the replies.
//
//   verify_cost_bench [--runs=N]   (N runs a setting, default 50)
//
// Prints, per setting, the share of runs that end with the reports, the
// mean exchanges of those runs and their ratio to a plain run; the goal is
// at most 3.1 x plain on a clean line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "meter/description_file.h"
#include "tests/caldump/fault_soak.h"
#include "tests/support/temp_dir.h"

namespace {

using gm::caldump::SoakOutcome;
using gm::caldump::SoakRun;

int option(int argc, char** argv, const char* name, int fallback) {
  std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::atoi(argv[i] + prefix.size());
  }
  return fallback;
}

std::vector<gm::meter::ReplyFaultRule> damage(const std::string& model, double rate) {
  if (rate == 0.0) return {};
  if (model == "noise") return gm::caldump::digit_noise_rules(rate);
  std::vector<gm::meter::ReplyFaultRule> rules = gm::caldump::hidden_damage_kinds(rate).at("same");
  if (model == "same uniform") rules[0].hot = 0.0;
  return rules;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = option(argc, argv, "runs", 50);
  gm::meter::DescriptionResult loaded =
      gm::meter::load_description_file(GM_SOURCE_DIR "/meter/examples/three_probes.toml");
  if (!loaded.description) {
    std::fprintf(stderr, "verify_cost_bench: %s\n", loaded.error.message().c_str());
    return 66;
  }
  gm::TempDir dir("verify-cost");
  gm::caldump::FaultSoak soak(loaded.description->instrument, dir.path());
  const double plain = soak.run({"plain", {}, 1, false}).attempts;
  std::printf("plain run: %.0f exchanges; %d runs a setting\n", plain, runs);
  std::printf("%-13s %6s %8s %10s %7s\n", "damage", "rate", "reports", "exchanges", "x plain");
  double clean_ratio = 0.0;
  for (const char* model : {"same uniform", "same hot", "noise"}) {
    for (double rate : {0.0, 0.003, 0.01, 0.03}) {
      int with_reports = 0;
      double exchanges = 0.0;
      for (int i = 0; i < runs; ++i) {
        auto seed = static_cast<std::uint64_t>(i + 1);
        gm::caldump::SoakResult r = soak.run({model, damage(model, rate), seed, true});
        if (r.outcome != SoakOutcome::kSameReports) continue;
        ++with_reports;
        exchanges += r.attempts;
      }
      double mean = with_reports == 0 ? 0.0 : exchanges / with_reports;
      if (rate == 0.0) clean_ratio = mean / plain;
      std::printf("%-13s %5.1f%% %7.0f%% %10.0f %7.2f\n", model, rate * 100,
                  100.0 * with_reports / runs, mean, mean / plain);
    }
  }
  std::printf("goal: clean line <= 3.1 x plain (x%.2f, %s)\n", clean_ratio,
              clean_ratio <= 3.1 ? "met" : "MISSED");
  return 0;
}
