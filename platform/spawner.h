// Starting another program and waiting for it to end: the one service for
// child processes (gnuplot, which draws the plots).
//
// A core is handed a Spawner and starts no process itself, so a fake
// spawner (tests/support/fake_spawner.h) sees every program asked for
// and plays its part. HostSpawner is the real one (a backend: POSIX, or
// on Windows one that refuses).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"

namespace gm {

// How a child ended.
struct ChildOutcome {
  int exit_status = -1;  // its exit status; -1 when a signal ended it
  std::string errors;    // what it wrote to standard error, its first kKeptErrors bytes
};

class Spawner {
 public:
  // How much of a child's standard error is kept; the rest is read and dropped.
  static constexpr std::size_t kKeptErrors = 65536;

  virtual ~Spawner() = default;
  // Runs the program `argv[0]`, looked up on PATH, with the arguments
  // `argv`, without a shell, and waits for it to end. It reads `input` on
  // its standard input (then the end of the file), its standard output
  // goes to the null device and its standard error is collected while
  // `input` is still going out, so neither side can block the other. A
  // child that stops reading early is no failure of the run: its exit
  // status says how it went. False when it cannot be started, with
  // *error set (context "start PROGRAM"; ENOENT when PATH holds no such
  // program). `argv` must not be empty.
  virtual bool run(const std::vector<std::string>& argv, std::string_view input,
                   ChildOutcome* outcome, OsError* error) = 0;
};

class HostSpawner final : public Spawner {
 public:
  bool run(const std::vector<std::string>& argv, std::string_view input, ChildOutcome* outcome,
           OsError* error) override;
};

}  // namespace gm
