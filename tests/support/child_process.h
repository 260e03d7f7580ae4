// Programs run as children of a test: a built program with its standard
// output and standard error captured and its exit status, or a server
// started and later stopped (see gmsim_server.h).
//
//   ChildSetup setup;
//   setup.directory = dir.path();
//   setup.environment = {{"GM_POLL_NS", "20"}};
//   ChildResult result = run_child({built_program("caldump"), "--help"}, setup);
//   EXPECT_EQ(result.status, 0);
//
// The child's standard input is /dev/null, so a program that waits for a
// key reads end of file instead of hanging the test. argv[0] is a path, or
// a name looked up in PATH ("tmux"). A program that cannot be started
// exits 127, as from a shell.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace gm {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ChildSetup {
  std::string directory;           // where it runs; "" for the test's own
  std::vector<std::string> unset;  // names taken out of the test's environment
  Environment environment;         // then set (or replaced), in this order
  // Standard descriptors (0 to 2) the child starts with closed, as after
  // `program >&-`.
  std::vector<int> closed_descriptors;
  // When above 0: the largest file the child may write, in bytes
  // (RLIMIT_FSIZE), with SIGXFSZ ignored, so that a write beyond it fails
  // with EFBIG as on a full disk.
  long file_size_limit = 0;
};

struct ChildResult {
  int status = -1;  // exit status, or 128 + the number of the signal that ended it
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};

// Starts `argv` and returns its process id, standard output going to
// `out_fd` and standard error to `err_fd` (-1: the test's own). Fails the
// test and returns -1 when it cannot fork. The caller reaps it with
// wait_child. The child is killed if the test's process ends first.
pid_t start_child(const std::vector<std::string>& argv, const ChildSetup& setup, int out_fd = -1,
                  int err_fd = -1);

// Waits until `pid` has ended: its exit status, or 128 + signal number.
int wait_child(pid_t pid);

// The whole of an unnamed file (std::tmpfile()) a child wrote, from its
// start; the file is closed. "" for nullptr.
std::string contents_of(std::FILE* file);

// Runs `argv` to its end and returns what it wrote and how it ended.
ChildResult run_child(const std::vector<std::string>& argv, const ChildSetup& setup = {});

}  // namespace gm
