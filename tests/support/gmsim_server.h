// The built gmsim as a child of a test, serving the simulated meter from
// construction to destruction.
//
//   GmsimServer sim({"--switched-off"});
//   run_child({built_program("caldump"), "--device=" + sim.where()});
//
// gmsim prints where it serves alone on its first line once it serves (a
// pseudo-terminal's path, or with --tcp the TCP port), so the constructor
// returns only when a program can connect. When gmsim ends without that
// line (a bad argument, no pseudo-terminal) the test fails and where() is
// "". The destructor ends gmsim with SIGTERM and reaps it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gm {

class GmsimServer {
 public:
  // `arguments` are gmsim's own ("--gpib", "--tcp=0", a description file).
  explicit GmsimServer(const std::vector<std::string>& arguments = {});
  ~GmsimServer();
  GmsimServer(const GmsimServer&) = delete;
  GmsimServer& operator=(const GmsimServer&) = delete;

  // gmsim's first line without its line end.
  const std::string& where() const { return where_; }

 private:
  pid_t pid_ = -1;
  std::string where_;
};

}  // namespace gm
