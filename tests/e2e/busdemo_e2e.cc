/*
 * Runs gmsim --gpib as a child process for as long as the object lives. The constructor reads the
 * child's first output line through a pipe and keeps it as the address to connect to; the
 * destructor sends SIGTERM and waits, so no zombie is left.
 */
#include "tests/e2e/busdemo_e2e.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gm::e2e {

std::string busdemo_bin() { return std::string(GM_BIN_DIR) + "/busdemo"; }
std::string gmsim_gpib_bin() { return std::string(GM_BIN_DIR) + "/gmsim"; }

GmsimGpib::GmsimGpib(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  std::vector<std::string> words{gmsim_gpib_bin(), "--gpib"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must close its own write end, or the read below would never see end of file if the
  // child exits without printing.
  close(out[1]);
  // The first line is where it serves; reading it also waits until it does.
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') where_ += c;
  close(out[0]);
  if (where_.empty()) ADD_FAILURE() << "gmsim --gpib printed nowhere to connect";
}

GmsimGpib::~GmsimGpib() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace gm::e2e
