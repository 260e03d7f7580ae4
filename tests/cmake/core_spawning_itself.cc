// A program core that starts gnuplot itself instead of through the
// Spawner it is handed.
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace gm {

int draw_directly() {
  char name[] = "gnuplot";
  char* argv[] = {name, nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "gnuplot", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace gm
