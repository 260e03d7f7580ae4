#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

extern char** environ;

namespace gm {
namespace {

// The child's environment, built before the fork so that the child only
// calls what is safe between fork and exec.
std::vector<std::string> environment_for(const ChildSetup& setup) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::size_t equals = text.find('=');
    // Splits at the first '=', so "A=B=C" gives the name A and the value "B=C"; an entry without
    // '=' is left out.
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Removal comes before setting, so a name in both lists ends up set.
  for (const std::string& name : setup.unset) variables.erase(name);
  for (const auto& [name, value] : setup.environment) variables[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into `words`, which must outlive them and stay unchanged. The closing null
// marks the end of the list for exec.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t start_child(const std::vector<std::string>& argv, const ChildSetup& setup, int out_fd,
                  int err_fd) {
  std::vector<std::string> words = argv;
  std::vector<std::string> entries = environment_for(setup);
  std::vector<char*> arguments = pointers_to(words);
  std::vector<char*> environment = pointers_to(entries);
  const pid_t test_pid = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << argv.at(0) << ": fork: " << std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    // A test that aborts (a failed assertion in the library, a sanitizer
    // report) must not leave its programs running: they would hold the
    // test runner's output pipe open and stall the whole run. The check of
    // the parent closes the race with a parent that died before prctl.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test_pid) _exit(127);
    int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, STDIN_FILENO) < 0) _exit(127);
    if (out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) _exit(127);
    if (err_fd >= 0 && dup2(err_fd, STDERR_FILENO) < 0) _exit(127);
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(127);
    for (int fd : setup.closed_descriptors) close(fd);
    if (setup.file_size_limit > 0) {
      rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                   static_cast<rlim_t>(setup.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      signal(SIGXFSZ, SIG_IGN);
    }
    execvpe(arguments[0], arguments.data(), environment.data());
    _exit(127);
  }
  return pid;
}

std::string contents_of(std::FILE* file) {
  std::string text;
  if (file == nullptr) return text;
  // The child's descriptors share this file's offset, which its writes have left at the end.
  std::rewind(file);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    text.append(buffer, got);
  }
  std::fclose(file);
  return text;
}

int wait_child(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by SIGTERM (15) gives 143.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildSetup& setup) {
  // Unnamed files rather than pipes: nothing has to be read while the child
  // runs, and a daemon it leaves behind (tmux's server) cannot hold the
  // output open.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "cannot run " << argv.at(0) << ": tmpfile: " << std::strerror(errno);
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return {};
  }
  // Only the child's standard output and error are to hold them.
  fcntl(fileno(out), F_SETFD, FD_CLOEXEC);
  // dup2 does not pass the close-on-exec flag to its copies, so descriptors 1 and 2 survive the
  // exec while the originals close.
  fcntl(fileno(err), F_SETFD, FD_CLOEXEC);
  pid_t pid = start_child(argv, setup, fileno(out), fileno(err));
  ChildResult result;
  if (pid > 0) result.status = wait_child(pid);
  // Also read after a failed fork, because contents_of is what closes the files; status then stays
  // -1.
  result.out = contents_of(out);
  result.err = contents_of(err);
  return result;
}

}  // namespace gm
