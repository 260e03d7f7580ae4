// Child processes on a POSIX host: posix_spawnp() with a pipe on each of
// standard input and standard error, poll() to feed the one and drain the
// other, waitpid().
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/spawner.h"

extern char** environ;

namespace gm {
namespace {

// A write to a pipe whose reader has gone must fail with EPIPE, not end
// this program: a child may stop reading after an error.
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

// Feeds `input` to `in_fd` while collecting what arrives on `err_fd`,
// so neither side can block the other on a full pipe. Closes `in_fd`.
std::string feed(int in_fd, int err_fd, std::string_view input) {
  std::string errors;
  std::size_t sent = 0;
  bool writing = true;
  bool reading = true;
  if (input.empty()) {
    ::close(in_fd);  // nothing to send: the child sees the end at once
    writing = false;
  }
  while (writing || reading) {
    pollfd fds[2] = {{writing ? in_fd : -1, POLLOUT, 0}, {reading ? err_fd : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (writing && fds[0].revents != 0) {
      ssize_t n = ::write(in_fd, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || sent == input.size()) {
        ::close(in_fd);  // the end of the input
        writing = false;
      }
    }
    if (reading && fds[1].revents != 0) {
      char buffer[4096];
      ssize_t n = ::read(err_fd, buffer, sizeof buffer);
      if (n > 0) {
        std::size_t room = Spawner::kKeptErrors - errors.size();
        errors.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        reading = false;
      }
    }
  }
  if (writing) ::close(in_fd);
  return errors;
}

}  // namespace

bool HostSpawner::run(const std::vector<std::string>& argv, std::string_view input,
                      ChildOutcome* outcome, OsError* error) {
  const std::string context = "start " + argv.at(0);
  int in_pipe[2], err_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    *error = {context, errno, {}};
    return false;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    *error = {context, errno, {}};
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t pid;
  int spawned = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(err_pipe[1]);
  // Only our end: a write takes what fits and feed() polls for the rest,
  // so the child's errors are read while the input is still going out.
  ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  if (spawned != 0) {
    ::close(in_pipe[1]);
    ::close(err_pipe[0]);
    *error = {context, spawned, {}};
    return false;
  }
  {
    IgnoreSigpipe ignore;
    outcome->errors = feed(in_pipe[1], err_pipe[0], input);
  }
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome->exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

}  // namespace gm
