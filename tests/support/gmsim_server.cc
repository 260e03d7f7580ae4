#include "tests/support/gmsim_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"

namespace gm {

GmsimServer::GmsimServer(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot start gmsim: pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> argv = {built_program("gmsim")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_ = start_child(argv, {}, out[1]);
  close(out[1]);
  // With our end of the pipe closed, a gmsim that ends early reads as end
  // of file here instead of a wait for ever.
  char c;
  for (ssize_t got; (got = read(out[0], &c, 1)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || c == '\n') break;
    where_ += c;
  }
  close(out[0]);
  if (where_.empty()) ADD_FAILURE() << "gmsim printed nowhere to connect";
}

GmsimServer::~GmsimServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  wait_child(pid_);
}

}  // namespace gm
