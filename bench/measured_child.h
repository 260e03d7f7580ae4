// What the benchmarks measure of a program they start: its wall and CPU
// time, its peak resident memory and its exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace gm::bench {

struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds, user + system
  long rss_kib = 0;
  int status = -1;  // the exit status, or 128 + the signal that ended it
};

// Starts words[0] (a path, not looked up) with the rest as its arguments,
// in `directory` (empty: the current one), standard input and error on
// /dev/null and standard output on `out_fd` (-1: /dev/null), pinned to
// CPU `core` (-1: wherever the scheduler puts it; a core the machine does
// not have leaves it unpinned). The caller reaps it; -1 when it cannot
// fork.
pid_t spawn(std::vector<std::string> words, const std::string& directory = "", int out_fd = -1,
            int core = -1);

// Waits for `pid` (started at `start`) to end: its sample.
Sample reap(pid_t pid, std::chrono::steady_clock::time_point start);

// Runs `words` as spawn() does and waits for it to end.
Sample measure(const std::vector<std::string>& words, const std::string& directory = "",
               int core = -1);

// Two cores for a client and the meter it talks to, so that neither
// shares a core with the other or moves between runs: the last two the
// process may use, or -1 and -1 when it may use fewer than two.
struct CorePair {
  int client = -1;
  int meter = -1;
};
CorePair pick_cores();

}  // namespace gm::bench
