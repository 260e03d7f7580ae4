// Helpers for busdemo's end-to-end tests: the built programs and a gmsim
// serving the "++" GPIB controller for the length of a test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gm::e2e {

std::string busdemo_bin();
std::string gmsim_gpib_bin();

// gmsim --gpib with `arguments`; what it printed first (the
// pseudo-terminal's path or the TCP port) is where(). Ended with SIGTERM
// by the destructor.
class GmsimGpib {
 public:
  explicit GmsimGpib(const std::vector<std::string>& arguments);
  ~GmsimGpib();
  GmsimGpib(const GmsimGpib&) = delete;
  GmsimGpib& operator=(const GmsimGpib&) = delete;
  const std::string& where() const { return where_; }

 private:
  pid_t pid_ = -1;
  std::string where_;
};

}  // namespace gm::e2e
