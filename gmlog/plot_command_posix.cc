#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/cli/exit_status.h"
#include "gmlog/log_tools.h"
#include "gmlog/plot_command.h"
#include "gmlog/plot_script.h"

namespace gm::gmlog {
namespace {

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "gmlog: %s\n", message.c_str());
  return status;
}

// fsync() of the file or directory at `path`; errno on failure. EINVAL:
// a file system that cannot sync a directory, where nothing more can be done.
bool sync_path(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0 || ((flags & O_DIRECTORY) != 0 && errno == EINVAL);
  int error = errno;
  close(fd);
  errno = error;
  return synced;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// gnuplot from PATH on `script`, started without a shell, drawing to
// `output` by way of a name beside it that is renamed once gnuplot is done.
int run_plot(const GmlogCommandLine& c) {
  std::vector<PlottedLog> logs;
  for (const std::string& path : c.logs) {
    LoadedLog log;
    if (!load_log_for_reading(path, &log, stderr)) return log.exit_status;
    logs.push_back({path, std::move(log.parsed.records)});
  }
  std::string partial = *c.output + ".part" + (c.output->ends_with(".png") ? ".png" : ".svg");
  PlotScript plot = plot_script(logs, partial);
  if (!plot.error.empty()) return fail(kExitDataError, plot.error);
  const std::string& script = plot.text;
  if (script.empty()) return fail(kExitDataError, "no readings with a value to plot");
  char script_path[] = "/tmp/gmlog-plot.XXXXXX";
  int fd = mkstemp(script_path);
  if (fd < 0) return fail(kExitCantCreate, "cannot create a file in /tmp for gnuplot's script");
  bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(fd);
  char errors_path[] = "/tmp/gmlog-plot-errors.XXXXXX";
  int err_fd = mkstemp(errors_path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  char gnuplot[] = "gnuplot";
  char* argv[] = {gnuplot, script_path, nullptr};
  pid_t pid = -1;
  int spawned = written ? posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ) : EIO;
  posix_spawn_file_actions_destroy(&actions);
  int raw = 0;
  if (spawned == 0) waitpid(pid, &raw, 0);
  std::string first_error;
  if (err_fd >= 0) {
    char buffer[512] = {};
    ssize_t n = pread(err_fd, buffer, sizeof buffer - 1, 0);
    if (n > 0) first_error = std::string(buffer, static_cast<std::size_t>(n));
    // Its first line that is not a warning: warnings (a flat line's
    // range widened) are no failure.
    std::string line, text = first_error;
    first_error.clear();
    for (std::size_t at = 0; at < text.size() && first_error.empty();) {
      std::size_t end = text.find('\n', at);
      line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty() && line.find("arning") == std::string::npos) first_error = line;
      at = end == std::string::npos ? text.size() : end + 1;
    }
    close(err_fd);
    unlink(errors_path);
  }
  unlink(script_path);
  if (spawned != 0) {
    unlink(partial.c_str());
    return fail(kExitUnavailable, "cannot run gnuplot: " + std::string(std::strerror(spawned)) +
                                      "; install it (apt-get install gnuplot-nox)");
  }
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
    unlink(partial.c_str());
    return fail(kExitSoftware, "gnuplot failed" + (first_error.empty() ? "" : ": " + first_error));
  }
  // What gnuplot wrote on the disk before the rename makes it the file,
  // and the rename after it (a change of the directory).
  if (!sync_path(partial, O_WRONLY) || std::rename(partial.c_str(), c.output->c_str()) != 0) {
    int error = errno;
    unlink(partial.c_str());
    return fail(kExitCantCreate, "cannot create " + *c.output + ": " + std::strerror(error));
  }
  if (!sync_path(directory_of(*c.output), O_RDONLY | O_DIRECTORY)) {
    return fail(kExitIoError, "cannot write " + *c.output + ": " + std::strerror(errno) +
                                  " (syncing its directory); it may not survive a power cut");
  }
  return 0;
}

}  // namespace gm::gmlog
