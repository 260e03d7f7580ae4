// gmlog's whole-process figures:
//   paced     gmlog --fast against gmsim --pace at 9600 8N1 over a
//             pseudo-terminal, one and three channels, for --seconds=S
//             (default 10): the achieved rate against the line's ceiling
//             (25 characters of 10 bits per reading: 38.4 readings a
//             second), and the CPU it took
//   unpaced   gmlog --sim --fast, in-process, --readings=N (default
//             200000): the cost of one reading
//   memory    peak resident memory of 200,000 and of 1,000,000 readings
// Goals: paced at least 97 % of the ceiling at under 1 % of a core;
// memory flat.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measured_child.h"

namespace {

using gm::bench::measure;
using gm::bench::Sample;
using gm::bench::spawn;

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
                        "--fast", "--duration=" + seconds, "--output=" + log});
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
                            "--format=jsonl", "--output=" + log});
  double count = std::atof(readings.c_str());
  std::printf(
      "unpaced in-process: %.2f us wall, %.2f us CPU per reading (%s readings), status %d\n",
      1e6 * unpaced.wall / count, 1e6 * unpaced.cpu / count, readings.c_str(), unpaced.status);

  // Both past the 100,000 exchanges the in-process meter keeps in its own
  // history, so that what grows is gmlog's alone.
  Sample small = measure({bin + "/gmlog", "--sim", "--fast", "--count=200000", "--output=" + log});
  Sample large = measure({bin + "/gmlog", "--sim", "--fast", "--count=1000000", "--output=" + log});
  std::printf("peak memory: %ld KiB for 200,000 readings, %ld KiB for 1,000,000\n", small.rss_kib,
              large.rss_kib);
  unlink(log.c_str());
  return 0;
}
