// gmlog's whole-process figures:
//   floor     gmlog --device=PTY against gmsim beside gmlog_raw_client (a
//             plain C loop: one write a command, blocking reads, one write
//             a reading) on the same pseudo-terminal, --repeats=R times
//             (default 5), paired, the client and gmsim each pinned to a
//             core of its own: unpaced, --pty-readings=N (default 50000)
//             readings, the readings a second; paced at 9600 8N1 for
//             --seconds=S (default 30), the CPU a second. The ratio of
//             each pair, and the median, least and greatest of them.
//   paced     gmlog --fast against gmsim --pace at 9600 8N1 over a
//             pseudo-terminal, one and three channels, for --seconds=S:
//             the achieved rate against the line's ceiling (25 characters
//             of 10 bits per reading: 38.4 readings a second), and the CPU
//             it took
//   unpaced   gmlog --sim --fast, in-process, --readings=N (default
//             200000): the cost of one reading
//   memory    peak resident memory of 200,000 and of 1,000,000 readings
// Each run writes over the one log file (--overwrite).
// --floor-only runs the first alone.
// Goals: against the floor, unpaced at least 0.97 x its readings a second
// and paced at most 1.3 x its CPU; paced at least 97 % of the ceiling at
// under 1 % of a core; memory flat.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measured_child.h"

namespace {

using gm::bench::CorePair;
using gm::bench::measure;
using gm::bench::Sample;
using gm::bench::spawn;

// gmsim on a new pseudo-terminal, pinned to `core`, for one measurement.
class Gmsim {
 public:
  Gmsim(bool paced, int core) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    std::vector<std::string> words = {GM_BIN_DIR "/gmsim"};
    if (paced) words.push_back("--pace");
    words.push_back(GM_SOURCE_DIR "/meter/examples/three_probes.toml");
    pid_ = spawn(words, "", out[1], core);
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') pty_ += c;
    close(out[0]);
  }
  ~Gmsim() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Gmsim(const Gmsim&) = delete;
  Gmsim& operator=(const Gmsim&) = delete;
  const std::string& pty() const { return pty_; }

 private:
  pid_t pid_;
  std::string pty_;
};

struct Spread {
  double median = 0, least = 0, greatest = 0;
};

Spread spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return {median, v.front(), v.back()};
}

// Runs `words` with its standard output read back: the first number it
// printed (the floor client's readings), and its sample.
Sample measure_counting(const std::vector<std::string>& words, int core, double* printed) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = spawn(words, "", out[1], core);
  close(out[1]);
  std::string text;
  char c;
  while (read(out[0], &c, 1) == 1) text += c;
  close(out[0]);
  Sample s = gm::bench::reap(pid, start);
  *printed = std::atof(text.c_str());
  return s;
}

int count_readings(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find("\"type\":\"reading\"") != std::string::npos;
  return n;
}

// gmlog against its floor, paired, `repeats` times.
void against_the_floor(int repeats, const std::string& seconds, const std::string& readings,
                       const CorePair& cores) {
  const std::string bin = GM_BIN_DIR;
  const std::string log = "/tmp/gmlog-bench-floor.jsonl";
  const std::string raw_log = "/tmp/gmlog-bench-floor.txt";
  std::vector<double> unpaced_ratio, paced_ratio, unpaced_gmlog, unpaced_raw, paced_gmlog,
      paced_raw;
  int failures = 0;
  for (int i = 0; i < repeats; ++i) {
    double taken = 0;
    {
      Gmsim sim(false, cores.meter);
      Sample g =
          measure({bin + "/gmlog", "--device=" + sim.pty(), "--channels=1", "--fast",
                   "--count=" + readings, "--format=jsonl", "--overwrite", "--output=" + log},
                  "", cores.client);
      failures += g.status != 0 || count_readings(log) != std::atoi(readings.c_str());
      unpaced_gmlog.push_back(std::atof(readings.c_str()) / g.wall);
    }
    {
      Gmsim sim(false, cores.meter);
      Sample r = measure_counting({bin + "/gmlog_raw_client", sim.pty(), raw_log, readings},
                                  cores.client, &taken);
      failures += r.status != 0;
      unpaced_raw.push_back(taken / r.wall);
    }
    unpaced_ratio.push_back(unpaced_gmlog.back() / unpaced_raw.back());
    {
      Gmsim sim(true, cores.meter);
      Sample g =
          measure({bin + "/gmlog", "--device=" + sim.pty(), "--channels=1", "--fast",
                   "--duration=" + seconds, "--format=jsonl", "--overwrite", "--output=" + log},
                  "", cores.client);
      failures += g.status != 0;
      paced_gmlog.push_back(g.cpu / g.wall);
    }
    {
      Gmsim sim(true, cores.meter);
      Sample r =
          measure_counting({bin + "/gmlog_raw_client", sim.pty(), raw_log, "100000000", seconds},
                           cores.client, &taken);
      failures += r.status != 0;
      paced_raw.push_back(r.cpu / r.wall);
    }
    paced_ratio.push_back(paced_gmlog.back() / paced_raw.back());
    std::printf(
        "  run %d: unpaced %.0f vs %.0f readings/s (x%.3f); paced CPU %.3f %% vs %.3f %% of a "
        "core (x%.3f)\n",
        i + 1, unpaced_gmlog.back(), unpaced_raw.back(), unpaced_ratio.back(),
        100 * paced_gmlog.back(), 100 * paced_raw.back(), paced_ratio.back());
    std::fflush(stdout);
  }
  Spread u = spread(unpaced_ratio), p = spread(paced_ratio);
  std::printf("against the floor, %d paired runs, client on core %d, gmsim on core %d%s:\n",
              repeats, cores.client, cores.meter, failures ? " (SOME RUNS FAILED)" : "");
  std::printf("  unpaced readings/s x%.3f (least x%.3f, greatest x%.3f): goal >= 0.97, %s\n",
              u.median, u.least, u.greatest, u.median >= 0.97 ? "met" : "MISSED");
  std::printf("  paced CPU x%.3f (least x%.3f, greatest x%.3f): goal <= 1.3, %s\n", p.median,
              p.least, p.greatest, p.median <= 1.3 ? "met" : "MISSED");
  unlink(log.c_str());
  unlink(raw_log.c_str());
}

// The number after "\"KEY\":" in the last line of `path` (the stop record).
double stop_value(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  std::size_t at = last.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::atof(last.c_str() + at + key.size() + 3);
}

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.rfind("--" + name + "=", 0) == 0) return word.substr(name.size() + 3);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = GM_BIN_DIR;
  const std::string seconds = option(argc, argv, "seconds", "10");
  const std::string readings = option(argc, argv, "readings", "200000");
  const std::string log = "/tmp/gmlog-bench.jsonl";
  const int repeats = std::atoi(option(argc, argv, "repeats", "5").c_str());
  const std::string floor_seconds = option(argc, argv, "seconds", "30");
  const std::string pty_readings = option(argc, argv, "pty-readings", "50000");
  const CorePair cores = gm::bench::pick_cores();
  unsetenv("GM_POLL_NS");

  against_the_floor(repeats, floor_seconds, pty_readings, cores);
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--floor-only") return 0;
  }

  for (const char* channels : {"1", "1,2,3"}) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t sim = spawn({bin + "/gmsim", "--pace", GM_SOURCE_DIR "/meter/examples/three_probes.toml"},
                      "", fds[1]);
    close(fds[1]);
    std::string pty;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') pty += c;
    Sample s = measure({bin + "/gmlog", "--device=" + pty, "--channels=" + std::string(channels),
                        "--fast", "--duration=" + seconds, "--overwrite", "--output=" + log});
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    close(fds[0]);
    int n = std::string(channels) == "1" ? 1 : 3;
    double ceiling = 9600.0 / (25 * 10) / n;
    double rate = stop_value(log, "achieved_rate");
    std::printf(
        "paced 9600 8N1, %d channel(s): %.2f readings/s per channel of %.2f (%.1f %%), "
        "CPU %.2f %% of a core, status %d\n",
        n, rate, ceiling, 100 * rate / ceiling, 100 * s.cpu / s.wall, s.status);
  }

  Sample unpaced = measure({bin + "/gmlog", "--sim", "--fast", "--count=" + readings,
                            "--format=jsonl", "--overwrite", "--output=" + log});
  double count = std::atof(readings.c_str());
  std::printf(
      "unpaced in-process: %.2f us wall, %.2f us CPU per reading (%s readings), status %d\n",
      1e6 * unpaced.wall / count, 1e6 * unpaced.cpu / count, readings.c_str(), unpaced.status);

  // Both past the 100,000 exchanges the in-process meter keeps in its own
  // history, so that what grows is gmlog's alone.
  Sample small = measure(
      {bin + "/gmlog", "--sim", "--fast", "--count=200000", "--overwrite", "--output=" + log});
  Sample large = measure(
      {bin + "/gmlog", "--sim", "--fast", "--count=1000000", "--overwrite", "--output=" + log});
  std::printf("peak memory: %ld KiB for 200,000 readings, %ld KiB for 1,000,000\n", small.rss_kib,
              large.rss_kib);
  unlink(log.c_str());
  return 0;
}
