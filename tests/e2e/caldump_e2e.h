// Helpers for caldump's end-to-end tests: the built programs, a gmsim
// serving a pseudo-terminal for the length of a test, a run of caldump
// with its standard output, standard error and exit status, and the files
// and trace it left.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace gm::e2e {

std::string caldump_bin();
std::string gmsim_bin();
std::string example_file(const std::string& name);  // meter/examples/NAME

// A directory of its own for one test, removed at the end.
class CaldumpDir {
 public:
  CaldumpDir();
  ~CaldumpDir();
  CaldumpDir(const CaldumpDir&) = delete;
  CaldumpDir& operator=(const CaldumpDir&) = delete;
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  const std::string& root() const { return root_; }
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string root_;
};

// gmsim on a new pseudo-terminal: started with `arguments`, ended with
// SIGTERM by the destructor.
class Gmsim {
 public:
  explicit Gmsim(const std::vector<std::string>& arguments = {});
  ~Gmsim();
  Gmsim(const Gmsim&) = delete;
  Gmsim& operator=(const Gmsim&) = delete;
  const std::string& pty() const { return pty_; }

 private:
  pid_t pid_ = -1;
  std::string pty_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs caldump with `arguments` in `directory`, GM_POLL_NS short unless
// `environment` sets it, standard input from /dev/null.
RunResult run_caldump(const std::vector<std::string>& arguments, const std::string& directory,
                      const std::vector<std::pair<std::string, std::string>>& environment = {});

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The lines of a CR LF text, without their line ends.
std::vector<std::string> crlf_lines(const std::string& text);
// The "sent" field of every record of a caldump --trace file.
std::vector<std::string> traced_commands(const std::string& trace_path);

}  // namespace gm::e2e
