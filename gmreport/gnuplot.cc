#include "gmreport/gnuplot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gmreport/text_escape.h"

extern char** environ;

namespace gm::gmreport {
namespace {

constexpr const char* kMissing =
    "gnuplot not found; install the Debian package gnuplot-nox (apt-get install gnuplot-nox)";

// A write to a pipe whose reader has gone must fail with EPIPE, not end
// gmreport: gnuplot may stop reading after an error.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

// Feeds `script` to `in_fd` while collecting what arrives on `err_fd`,
// so neither side can block the other on a full pipe.
std::string feed(int in_fd, int err_fd, const std::string& script) {
  std::string errors;
  std::size_t sent = 0;
  bool writing = true;
  bool reading = true;
  while (writing || reading) {
    pollfd fds[2] = {{writing ? in_fd : -1, POLLOUT, 0}, {reading ? err_fd : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (writing && fds[0].revents != 0) {
      ssize_t n = ::write(in_fd, script.data() + sent, script.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || sent == script.size()) {
        ::close(in_fd);  // end of the script: gnuplot ends
        writing = false;
      }
    }
    if (reading && fds[1].revents != 0) {
      char buffer[4096];
      ssize_t n = ::read(err_fd, buffer, sizeof buffer);
      if (n > 0) {
        if (errors.size() < 65536) errors.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        reading = false;
      }
    }
  }
  if (writing) ::close(in_fd);
  return errors;
}

// gnuplot's error: the line naming it, or the first line it wrote.
std::string first_error_line(const std::string& errors) {
  std::size_t start = 0;
  std::string first;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    std::string line = errors.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t^") == std::string::npos) continue;
    if (line.find("error") != std::string::npos) return line;
    if (first.empty()) first = line;
  }
  return first.empty() ? "no message" : first;
}

}  // namespace

std::string gnuplot_string(const std::string& text) {
  std::string out = "'";
  for (char c : printable(text)) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string tidy_svg(const std::string& svg, const std::string& title) {
  const std::string kLineTitle = "<title>gnuplot_plot_";
  const std::string kImageTitle = "<title>Gnuplot</title>";
  std::string text;
  text.reserve(svg.size());
  for (std::size_t at = 0; at < svg.size();) {
    std::size_t next = svg.find("<title>", at);
    if (next == std::string::npos) {
      text.append(svg, at, std::string::npos);
      break;
    }
    text.append(svg, at, next - at);
    std::size_t end = svg.find("</title>", next);
    end = end == std::string::npos ? svg.size() : end + 8;
    if (svg.compare(next, kImageTitle.size(), kImageTitle) == 0) {
      text += "<title>" + html_escape(title) + "</title>";
    } else if (svg.compare(next, kLineTitle.size(), kLineTitle) != 0) {
      text.append(svg, next, end - next);
    }
    at = end;
  }
  return text;
}

std::optional<Failure> run_gnuplot(const std::string& script) {
  int in_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    return Failure{kExitSoftware, std::string("cannot start gnuplot: ") + std::strerror(errno)};
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int error = errno;
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return Failure{kExitSoftware, std::string("cannot start gnuplot: ") + std::strerror(error)};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  pid_t pid;
  int spawned = ::posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(err_pipe[1]);
  // Only our end: a write takes what fits and feed() polls for the rest,
  // so gnuplot's errors are read while the script is still going out.
  ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  if (spawned != 0) {
    ::close(in_pipe[1]);
    ::close(err_pipe[0]);
    if (spawned == ENOENT) return Failure{kExitUnavailable, kMissing};
    return Failure{kExitSoftware, std::string("cannot start gnuplot: ") + std::strerror(spawned)};
  }
  std::string errors;
  {
    IgnoreSigpipe ignore;
    errors = feed(in_pipe[1], err_pipe[0], script);
  }
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  return Failure{kExitSoftware, "gnuplot failed: " + first_error_line(errors)};
}

}  // namespace gm::gmreport
