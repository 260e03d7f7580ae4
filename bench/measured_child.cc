/*
 * Runs a program as a child process and measures its wall time, CPU time, peak memory and exit
 * status. The clock is read before the fork and again after the wait, so process startup counts. A
 * caller that must read the child's output takes the start time itself, then calls spawn and reap
 * separately.
 */
#include "bench/measured_child.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace gm::bench {

pid_t spawn(std::vector<std::string> words, const std::string& directory, int out_fd, int core) {
  pid_t pid = fork();
  if (pid == 0) {
    if (core >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core, &one);
      sched_setaffinity(0, sizeof one, &one);  // a failure leaves it unpinned
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    // The parent keeps its own copy of out_fd and must close it to see end of file on a pipe.
    dup2(out_fd >= 0 ? out_fd : null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

Sample measure(const std::vector<std::string>& words, const std::string& directory, int core) {
  auto start = std::chrono::steady_clock::now();
  return reap(spawn(words, directory, -1, core), start);
}

Sample reap(pid_t pid, std::chrono::steady_clock::time_point start) {
  int raw = 0;
  rusage usage{};
  // wait4 reports this child's usage alone, not a total over all children.
  wait4(pid, &raw, 0, &usage);
  Sample s;
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  s.rss_kib = usage.ru_maxrss;
  // Death by signal 15 gives 143.
  s.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return s;
}

CorePair pick_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  CorePair pair;
  // Highest first: with cores 0 to 7 allowed, client gets 7 and meter 6.
  for (int core = CPU_SETSIZE - 1; core >= 0; --core) {
    if (!CPU_ISSET(core, &allowed)) continue;
    if (pair.client < 0) {
      pair.client = core;
    } else {
      pair.meter = core;
      return pair;
    }
  }
  return {};
}

}  // namespace gm::bench
