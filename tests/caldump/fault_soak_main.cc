// caldump_fault_soak: the long fault soak, for figures.
//
//   caldump_fault_soak [--runs=N] [--jobs=N] [--group=NAME] [--rates=LOW,HIGH] [--uniform]
//                      [--reask-lead=N]
//
// At least N runs (default 10,000) shared evenly among the fault kinds one at a
// time, all kinds at once, and plain noise and damage that repeats, each
// without and with --verify; the rates spread from 0.1 % to 10 % of
// replies, each run with a seed of its own. --group=NAME runs only that
// group ("repeat+verify", "noise+verify", "all kinds", a kind), N runs of
// it, "hidden" the kinds of hidden_damage_kinds() (fault_soak.h; the re-ask
// kinds with --verify=4 ("reask") and 7 ("reask same"), or --reask-lead=N
// for both); --rates=0.001,0.003 spreads the rates over that
// range instead; --uniform strikes no reply more often than another.
// Prints the outcomes per group. Exit status 0 when no run outside
// the unverified ones left a wrong report, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "meter/description_file.h"
#include "tests/caldump/fault_soak.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {
namespace {

struct Plan {
  std::vector<SoakRun> faults;      // must never leave a wrong report
  std::vector<SoakRun> unverified;  // plain noise without --verify: counted
};

Plan make_plan(int runs, const std::string& only, double lowest, double highest, int reask_lead) {
  std::vector<std::string> kinds;
  for (const auto& [name, rules] : soak_fault_kinds(0.01)) kinds.push_back(name);
  std::vector<std::string> hidden;
  for (const auto& [name, rules] : hidden_damage_kinds(0.01)) hidden.push_back(name);
  // Damage a re-ask repeats is beyond the default: --verify=4 for it, 7
  // where the repeated damage also gives the same result at every strike.
  auto lead_for = [&](const std::string& name) {
    if (reask_lead != 0 && name.starts_with("reask")) return reask_lead;
    return name == "reask same" ? 7 : name == "reask" ? 4 : 0;
  };
  // + all at once, noise and repeating damage twice each, the hidden kinds
  const int groups = only.empty()       ? static_cast<int>(kinds.size() + hidden.size()) + 5
                     : only == "hidden" ? static_cast<int>(hidden.size())
                                        : 1;
  const int per_group = std::max(1, (runs + groups - 1) / groups);  // at least `runs` in all
  std::vector<double> rates = soak_rates(per_group, lowest, highest);
  Plan plan;
  std::uint64_t seed = 1;
  auto add = [&](std::vector<SoakRun>& to, SoakRun run) {
    bool is_hidden = std::find(hidden.begin(), hidden.end(), run.fault) != hidden.end();
    if (only.empty() || only == run.fault || (only == "hidden" && is_hidden)) {
      to.push_back(std::move(run));
    }
  };
  for (int i = 0; i < per_group; ++i) {
    auto kinds_at = soak_fault_kinds(rates[i]);
    add(plan.faults, {"all kinds", every_kind_at_once(rates[i]), seed++});
    for (const std::string& name : kinds) add(plan.faults, {name, kinds_at.at(name), seed++});
    add(plan.faults, {"noise+verify", digit_noise_rules(rates[i]), seed, true});
    add(plan.unverified, {"noise plain", digit_noise_rules(rates[i]), seed++, false});
    add(plan.faults, {"repeat+verify", repeating_damage_rules(rates[i]), seed, true});
    add(plan.unverified, {"repeat plain", repeating_damage_rules(rates[i]), seed++, false});
    auto hidden_at = hidden_damage_kinds(rates[i]);
    for (const std::string& name : hidden) {
      add(plan.faults, {name, hidden_at.at(name), seed++, true, lead_for(name)});
    }
  }
  return plan;
}

SoakTally run_all(const std::vector<SoakRun>& runs, int jobs, const meter::Instrument& meter) {
  SoakTally tally;
  std::mutex mutex;
  std::size_t next = 0;
  auto worker = [&] {
    TempDir dir("caldump-soak");
    FaultSoak soak(meter, dir.path());
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex);
        if (next == runs.size()) return;
        i = next++;
      }
      SoakResult result = soak.run(runs[i]);
      std::lock_guard lock(mutex);
      tally.add(runs[i].fault, result);
      if (result.outcome == SoakOutcome::kWrongReport ||
          result.outcome == SoakOutcome::kOtherStatus) {
        std::printf("  %s seed %llu: status %d\n", runs[i].fault.c_str(),
                    static_cast<unsigned long long>(runs[i].seed), result.status);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  return tally;
}

int soak_main(int argc, char** argv) {
  int runs = 10000;
  int jobs = 8;
  std::string only;
  bool uniform = false;
  int reask_lead = 0;  // 0: 4 for "reask", 7 for "reask same"
  double lowest = 0.001;
  double highest = 0.1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::atoi(argv[i] + 7);
    } else if (std::strncmp(argv[i], "--jobs=", 7) == 0) {
      jobs = std::max(1, std::atoi(argv[i] + 7));
    } else if (std::strncmp(argv[i], "--reask-lead=", 13) == 0) {
      reask_lead = std::atoi(argv[i] + 13);
    } else if (std::strcmp(argv[i], "--uniform") == 0) {
      uniform = true;
    } else if (std::strncmp(argv[i], "--group=", 8) == 0) {
      only = argv[i] + 8;
    } else if (std::sscanf(argv[i], "--rates=%lf,%lf", &lowest, &highest) == 2 && lowest > 0 &&
               highest >= lowest && highest <= 1) {
    } else {
      std::fprintf(stderr,
                   "usage: caldump_fault_soak [--runs=N] [--jobs=N] [--group=NAME] "
                   "[--rates=LOW,HIGH] [--uniform] [--reask-lead=N]\n");
      return 64;
    }
  }
  meter::DescriptionResult loaded =
      meter::load_description_file(GM_SOURCE_DIR "/meter/examples/three_probes.toml");
  if (!loaded.description) {
    std::fprintf(stderr, "caldump_fault_soak: %s\n", loaded.error.message().c_str());
    return 66;
  }
  Plan plan = make_plan(runs, only, lowest, highest, reask_lead);
  if (uniform) {
    for (SoakRun& run : plan.faults) {
      for (meter::ReplyFaultRule& rule : run.rules) rule.hot = 0.0;
    }
  }
  std::printf("%zu runs with faults, %zu with plain noise unverified, %d jobs\n",
              plan.faults.size(), plan.unverified.size(), jobs);
  SoakTally faults = run_all(plan.faults, jobs, loaded.description->instrument);
  std::printf("%s\nwithout --verify:\n", faults.text().c_str());
  SoakTally unverified = run_all(plan.unverified, jobs, loaded.description->instrument);
  std::printf("%s", unverified.text().c_str());
  bool sound =
      faults.count(SoakOutcome::kWrongReport) == 0 && faults.count(SoakOutcome::kOtherStatus) == 0;
  std::printf("%s\n", sound ? "no wrong report" : "WRONG REPORTS");
  return sound ? 0 : 1;
}

}  // namespace
}  // namespace gm::caldump

int main(int argc, char** argv) { return gm::caldump::soak_main(argc, argv); }
