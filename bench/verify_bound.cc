// verify_bound: the bound that caldump --verify keeps, computed from the
// damage model (calibration/verified_reading.h states the rule).
//
//   verify_bound [--runs=N] [--jobs=N] [--least-lead=N]
//
// For each model and rate, N simulated runs (default 80,000; with the
// defaults over 10^8 byte trials in all) of a three-probe unload:
// kBytes EEPROM bytes and kStatuses channel statuses, each read by the
// rule: taken at the lead the run's state asks for, the run giving up
// where the rule does, and every value read again before the reports
// until it clears the run's final bar. Each reading is struck at random
// with the value's own chance q, and a struck reading always gives the
// same wrong value (the worst case for a vote: damage that repeats its
// result). Models: "uniform" (q = p for every value) and "hot" (a fifth
// of the values, picked at random per run, struck at q = 5p, the others
// at p).
//
// Per run the simulation gives what a run does (reports or a give-up, its
// readings); the chance that a run that ends with reports holds a wrong
// value is then computed exactly: for each value, the chance that its
// readings ever reach the wrong value's winning region at the run's final
// bar (B >= L + 3G, B wrong and G right readings, within kMostReadings
// readings, whatever the right value's readings did: an upper bound),
// summed over the values. Printed: the share of runs that end with
// reports, readings a value (line cost against one exchange a byte), the
// wrong values the simulation itself met, and the mean computed chance
// that a run's reports are wrong.
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBytes = 1308;  // EEPROM bytes of meter/examples/three_probes.toml
constexpr int kStatuses = 3;
constexpr int kMostReadings = 40;
constexpr int kStatusExtraLead = 3;
constexpr std::uint64_t kShareFloorReadings = 400;
constexpr double kHotShare = 0.2;
constexpr double kHotFactor = 5.0;

struct Step {
  std::uint64_t below_per_10000;
  int lead;
};
constexpr Step kSteps[] = {{11, 4},  {31, 5},  {61, 6},   {98, 7},
                           {139, 8}, {181, 9}, {223, 10}, {263, 11}};
constexpr int kTopStepLead = 12;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

struct RunState {
  std::uint64_t readings = 0;     // readings of the values taken
  std::uint64_t disagreeing = 0;  // of them, those that gave another value than the one taken
};

// The run's least lead with `pd` disagreeing of `pn` readings of the value
// being read counted in.
int least_lead(int least, const RunState& run, std::uint64_t pd = 0, std::uint64_t pn = 0) {
  std::uint64_t d = run.disagreeing + pd;
  std::uint64_t n = std::max(run.readings + pn, kShareFloorReadings);
  if (d == 0) return least;
  for (const Step& step : kSteps) {
    if (d * 10000 < step.below_per_10000 * n) return std::max(least, step.lead);
  }
  return std::max(least, kTopStepLead);
}

bool above_ceiling(const RunState& run, std::uint64_t pd = 0, std::uint64_t pn = 0) {
  std::uint64_t d = run.disagreeing + pd;
  std::uint64_t n = std::max(run.readings + pn, kShareFloorReadings);
  return d * 100 > 3 * n;
}

struct Value {
  double q = 0;   // chance a reading is struck
  int extra = 0;  // kStatusExtraLead for a status
  int right = 0;  // readings of the meter's value
  int wrong = 0;  // readings of the (one) wrong value
  bool took_wrong = false;
};

bool strike(Random& random, double q) { return random.unit() < q; }

void add_reading(Random& random, Value& v) {
  if (strike(random, v.q)) {
    ++v.wrong;
  } else {
    ++v.right;
  }
}

struct RunResult {
  bool reports = false;
  int wrong_values = 0;
  std::uint64_t readings = 0;
  int final_least_lead = 0;
};

// One run of the rule over `values`.
RunResult simulate(std::vector<Value>& values, int least, Random& random) {
  RunState run;
  RunResult result;
  auto readings_of = [&] {
    std::uint64_t n = 0;
    for (const Value& v : values) n += static_cast<std::uint64_t>(v.right + v.wrong);
    return n;
  };
  for (Value& v : values) {
    for (;;) {
      int lead = std::abs(v.right - v.wrong);
      int d = std::min(v.right, v.wrong);
      auto pd = static_cast<std::uint64_t>(d);
      auto pn = static_cast<std::uint64_t>(v.right + v.wrong);
      if (pn > 0 && lead >= least_lead(least, run, pd, pn) + 2 * d + v.extra) {
        v.took_wrong = v.wrong > v.right;
        run.readings += pn;
        run.disagreeing += pd;
        break;
      }
      if (v.right + v.wrong >= kMostReadings || above_ceiling(run, pd, pn)) {
        result.readings = readings_of();
        return result;
      }
      add_reading(random, v);
    }
  }
  // The recheck: every value to the run's final bar.
  for (;;) {
    bool short_of_bar = false;
    for (Value& v : values) {
      int own = v.took_wrong ? v.wrong : v.right;
      int other = v.took_wrong ? v.right : v.wrong;
      if (own - other <= 0) {
        result.readings = readings_of();
        return result;
      }
      if (own - other >= least_lead(least, run) + 2 * other + v.extra) continue;
      short_of_bar = true;
      if (v.right + v.wrong >= kMostReadings || above_ceiling(run)) {
        result.readings = readings_of();
        return result;
      }
      bool struck = strike(random, v.q);
      ++(struck ? v.wrong : v.right);
      ++run.readings;
      if (struck != v.took_wrong) ++run.disagreeing;
    }
    if (!short_of_bar) break;
  }
  result.reports = true;
  result.readings = readings_of();
  result.final_least_lead = least_lead(least, run);
  for (const Value& v : values) result.wrong_values += v.took_wrong ? 1 : 0;
  return result;
}

// The chance that a value struck at `q` ever has B >= L + 3G within
// kMostReadings readings (B wrong, G right): its wrong value's winning
// region at a least lead L, own disagreeing readings counted (a lead of
// L + 2G). Exact, by the distribution of (G, B) over the readings.
double ever_wrong(double q, int lead) {
  std::vector<std::vector<double>> p(kMostReadings + 1, std::vector<double>(kMostReadings + 1));
  p[0][0] = 1.0;
  double absorbed = 0.0;
  for (int n = 0; n < kMostReadings; ++n) {
    for (int g = 0; g <= n; ++g) {
      int b = n - g;
      double here = p[g][b];
      if (here == 0.0) continue;
      // A wrong reading: into the region, or on.
      if (b + 1 >= lead + 3 * g) {
        absorbed += here * q;
      } else {
        p[g][b + 1] += here * q;
      }
      p[g + 1][b] += here * (1.0 - q);
    }
  }
  return absorbed;
}

struct Config {
  const char* model;
  double rate;
};

struct Figures {
  std::uint64_t runs = 0;
  std::uint64_t with_reports = 0;
  std::uint64_t readings = 0;
  std::uint64_t values = 0;
  std::uint64_t wrong_seen = 0;
  double computed_wrong = 0.0;  // summed over the runs with reports
  std::map<int, std::uint64_t> final_leads;
};

Figures run_config(const Config& c, int runs, int jobs, int least) {
  Figures all;
  std::mutex mutex;
  std::vector<std::thread> threads;
  std::map<std::pair<double, int>, double> memo;
  auto ever = [&](double q, int lead) {
    std::lock_guard lock(mutex);
    auto key = std::make_pair(q, lead);
    auto it = memo.find(key);
    if (it != memo.end()) return it->second;
    return memo[key] = ever_wrong(q, lead);
  };
  for (int j = 0; j < jobs; ++j) {
    threads.emplace_back([&, j] {
      Figures mine;
      Random random(0x5EED0000ull + static_cast<std::uint64_t>(j) * 7919 +
                    static_cast<std::uint64_t>(c.rate * 1e9));
      for (int r = j; r < runs; r += jobs) {
        std::vector<Value> values(kBytes + kStatuses);
        for (std::size_t i = 0; i < values.size(); ++i) {
          bool hot = std::strcmp(c.model, "hot") == 0 && random.unit() < kHotShare;
          values[i].q = std::min(1.0, hot ? kHotFactor * c.rate : c.rate);
          values[i].extra = i < kStatuses ? kStatusExtraLead : 0;
        }
        RunResult result = simulate(values, least, random);
        ++mine.runs;
        mine.readings += result.readings;
        mine.values += values.size();
        if (!result.reports) continue;
        ++mine.with_reports;
        mine.wrong_seen += static_cast<std::uint64_t>(result.wrong_values);
        ++mine.final_leads[result.final_least_lead];
        double chance = 0.0;
        for (const Value& v : values) chance += ever(v.q, result.final_least_lead + v.extra);
        mine.computed_wrong += chance;
      }
      std::lock_guard lock(mutex);
      all.runs += mine.runs;
      all.with_reports += mine.with_reports;
      all.readings += mine.readings;
      all.values += mine.values;
      all.wrong_seen += mine.wrong_seen;
      all.computed_wrong += mine.computed_wrong;
      for (auto [lead, n] : mine.final_leads) all.final_leads[lead] += n;
    });
  }
  for (std::thread& t : threads) t.join();
  return all;
}

int option(int argc, char** argv, const char* name, int fallback) {
  std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::atoi(argv[i] + prefix.size());
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = option(argc, argv, "runs", 80000);
  const int jobs = std::max(1, option(argc, argv, "jobs", 8));
  const int least = option(argc, argv, "least-lead", 3);
  const Config configs[] = {
      {"uniform", 0.0001}, {"uniform", 0.001}, {"uniform", 0.003}, {"uniform", 0.01},
      {"uniform", 0.03},   {"hot", 0.0001},    {"hot", 0.0003},    {"hot", 0.001},
      {"hot", 0.003},      {"hot", 0.01},      {"hot", 0.03},      {"hot", 0.1},
  };
  std::printf("%d runs a setting, %d bytes and %d statuses a run, least lead %d\n", runs, kBytes,
              kStatuses, least);
  std::printf(
      "model    rate    reports  readings/value  wrong seen  P(wrong report run)  final least "
      "leads\n");
  std::uint64_t trials = 0;
  for (const Config& c : configs) {
    Figures f = run_config(c, runs, jobs, least);
    trials += f.values;
    std::string leads;
    for (auto [lead, n] : f.final_leads) {
      leads += std::to_string(lead) + ":" +
               std::to_string(n * 100 / std::max<std::uint64_t>(1, f.with_reports)) + "% ";
    }
    std::printf("%-8s %5.2f%%  %6.2f%%  %14.2f  %10" PRIu64 "  %19.2e  %s\n", c.model, c.rate * 100,
                100.0 * static_cast<double>(f.with_reports) / static_cast<double>(f.runs),
                static_cast<double>(f.readings) / static_cast<double>(f.values), f.wrong_seen,
                f.with_reports == 0 ? 0.0 : f.computed_wrong / static_cast<double>(f.runs),
                leads.c_str());
  }
  std::printf("%" PRIu64 " value trials in all\n", trials);
  return 0;
}
