// Whole-process figures for a full three-channel unload with probes
// (meter/examples/three_probes.toml: 1,314 exchanges), quiet mode:
//   in-process   caldump --sim=FILE
//   pty          caldump --device=PTY against gmsim
//   raw          caldump_raw_client PTY against gmsim: the same exchanges,
//                blocking reads, no logic
// run side by side, paired, --runs=N times (default 15); and with
// --paced-runs=N (default 0) caldump and the raw client against gmsim
// --pace at 9600 8N1 (some 37 s each), the CPU ratio of each pair.
// The client and gmsim each run pinned to a core of their own.
// Prints medians of wall time, CPU time, per-exchange latency and peak
// resident memory, and the ratios to the raw client, against the goals
// (paced: caldump's CPU at most 1.3 x the raw client's).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measured_child.h"

namespace {

// 2 TEST + 3 STATUS + 1,308 EEPROM reads + 1 NOTEST, as the raw client sends them; a change to the
// workload must change this too. It is a double so that print() divides without truncation.
constexpr double kExchanges = 1314;
// 8N1 puts ten bits on the line per character (start, eight data, stop), so 35394 characters take
// 353940 / 9600 = 36.87 s.
constexpr double kLineTimeLimit = 35394 * 10 / 9600.0;  // seconds of line time at 9600 8N1

using gm::bench::CorePair;
using gm::bench::measure;
using gm::bench::Sample;
using gm::bench::spawn;

// gmsim on a new pseudo-terminal for one measurement.
class Gmsim {
 public:
  Gmsim(const std::string& file, bool paced, const std::string& directory, int core) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    std::vector<std::string> words = {GM_BIN_DIR "/gmsim"};
    if (paced) words.push_back("--pace");
    words.push_back(file);
    pid_ = spawn(words, directory, out[1], core);
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') pty_ += c;
    close(out[0]);
  }
  ~Gmsim() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& pty() const { return pty_; }

 private:
  pid_t pid_;
  std::string pty_;
};

// {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5; an empty series gives 0. The copy is sorted, so
// the caller's order is kept.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Series {
  const char* name;
  std::vector<Sample> samples;
  double wall() const { return median(field(&Sample::wall)); }
  double cpu() const { return median(field(&Sample::cpu)); }
  // field() accepts only double members and rss_kib is a long, hence the separate loop.
  double rss() const {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(static_cast<double>(s.rss_kib));
    return median(v);
  }
  // Failed runs are counted here but stay in the medians.
  int failures() const {
    return static_cast<int>(std::count_if(samples.begin(), samples.end(),
                                          [](const Sample& s) { return s.status != 0; }));
  }
  std::vector<double> field(double Sample::*member) const {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.*member);
    return v;
  }
};

// The first match wins. The prefix must stand at the start of the argument, so --paced-runs=3 is
// not taken for --runs=. Text that is not a number yields 0.
int option(int argc, char** argv, const char* name, int fallback) {
  std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::atoi(argv[i] + prefix.size());
  }
  return fallback;
}

void print(const Series& s, const Series* raw) {
  std::printf("%-12s wall %8.2f ms  cpu %8.2f ms  %7.1f us/exchange  peak RSS %6.0f KiB", s.name,
              s.wall() * 1e3, s.cpu() * 1e3, s.wall() / kExchanges * 1e6, s.rss());
  if (raw != nullptr) {
    std::printf("  wall x%.2f  cpu x%.2f", s.wall() / raw->wall(), s.cpu() / raw->cpu());
  }
  if (s.failures() != 0) std::printf("  (%d runs failed)", s.failures());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = option(argc, argv, "runs", 15);
  int paced_runs = option(argc, argv, "paced-runs", 0);
  std::string file = GM_SOURCE_DIR "/meter/examples/three_probes.toml";
  std::string dir = (std::filesystem::temp_directory_path() / "caldump-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;
  unsetenv("GM_POLL_NS");
  const CorePair cores = gm::bench::pick_cores();
  auto caldump = [&](const std::string& where) {
    return std::vector<std::string>{
        GM_BIN_DIR "/caldump", where, "COM1", "9600", "N", "1", "1.dat", "2.dat", "3.dat", "N"};
  };

  Series in_process{"in-process", {}}, over_pty{"pty", {}}, raw{"raw client", {}};
  for (int i = 0; i < runs; ++i) {
    in_process.samples.push_back(measure(caldump("--sim=" + file), dir, cores.client));
    {
      Gmsim sim(file, false, dir, cores.meter);
      over_pty.samples.push_back(measure(caldump("--device=" + sim.pty()), dir, cores.client));
    }
    {
      Gmsim sim(file, false, dir, cores.meter);
      raw.samples.push_back(
          measure({GM_BIN_DIR "/caldump_raw_client", sim.pty()}, dir, cores.client));
    }
  }
  std::printf("full unload, %d paired runs, medians (1,314 exchanges)\n", runs);
  print(raw, nullptr);
  print(in_process, nullptr);
  print(over_pty, &raw);
  std::printf(
      "goals: in-process <= 10 ms (%s); pty wall <= 1.2 x raw (%s), cpu <= 1.5 x raw (%s);"
      " peak RSS <= 8192 KiB (%s)\n",
      in_process.wall() <= 0.010 ? "met" : "MISSED",
      over_pty.wall() <= 1.2 * raw.wall() ? "met" : "MISSED",
      over_pty.cpu() <= 1.5 * raw.cpu() ? "met" : "MISSED",
      std::max(in_process.rss(), over_pty.rss()) <= 8192 ? "met" : "MISSED");

  if (paced_runs > 0) {
    // The raw client beside it shows what the machine allows: one blocking
    // read per character, nothing else.
    Series paced{"paced 9600", {}}, paced_raw{"paced raw", {}};
    std::vector<double> cpu_ratio;
    for (int i = 0; i < paced_runs; ++i) {
      {
        Gmsim sim(file, true, dir, cores.meter);
        paced.samples.push_back(measure(caldump("--device=" + sim.pty()), dir, cores.client));
      }
      Gmsim sim(file, true, dir, cores.meter);
      paced_raw.samples.push_back(
          measure({GM_BIN_DIR "/caldump_raw_client", sim.pty()}, dir, cores.client));
      const Sample& c = paced.samples.back();
      const Sample& r = paced_raw.samples.back();
      cpu_ratio.push_back((c.cpu / c.wall) / (r.cpu / r.wall));
      std::printf("  paced run %d: CPU %.3f %% vs %.3f %% of a core (x%.3f)\n", i + 1,
                  100 * c.cpu / c.wall, 100 * r.cpu / r.wall, cpu_ratio.back());
      std::fflush(stdout);
    }
    print(paced_raw, nullptr);
    print(paced, &paced_raw);
    std::sort(cpu_ratio.begin(), cpu_ratio.end());
    const double ratio = median(cpu_ratio);
    std::printf(
        "paced CPU against the raw client, %d paired runs (client on core %d, gmsim on %d): "
        "x%.3f (least x%.3f, greatest x%.3f); goal <= 1.3 (%s)\n",
        paced_runs, cores.client, cores.meter, ratio, cpu_ratio.front(), cpu_ratio.back(),
        ratio <= 1.3 ? "met" : "MISSED");
    std::printf("raw client: wall x%.4f of the line time, cpu %.3f %% of its wall\n",
                paced_raw.wall() / kLineTimeLimit, 100 * paced_raw.cpu() / paced_raw.wall());
    std::printf("goals: wall <= 1.01 x %.2f s (x%.4f, %s); cpu <= 1 %% of wall (%.3f %%, %s)\n",
                kLineTimeLimit, paced.wall() / kLineTimeLimit,
                paced.wall() <= 1.01 * kLineTimeLimit ? "met" : "MISSED",
                100 * paced.cpu() / paced.wall(),
                paced.cpu() <= 0.01 * paced.wall() ? "met" : "MISSED");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
