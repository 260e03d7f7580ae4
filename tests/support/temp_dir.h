// A directory of its own for one test's files, so tests may run in
// parallel: created under $TMPDIR (/tmp when unset) as PREFIX.XXXXXX and
// removed with everything in it by the destructor.
//
//   TempDir dir("caldump-e2e");
//   std::string meter = dir.write("meter.toml", "model = \"MODEL-7100\"\n");
//   run_child({program, "--sim=" + meter}, {.directory = dir.path()});
//
// A directory that cannot be created ends the test program (abort) with a
// line naming the pattern and the OS error: without it a test would write
// its files somewhere shared.
#pragma once

#include <string>

namespace gm {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "gm-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, and the path of `name` in it.
  const std::string& path() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  // Writes `text` to `name` in the directory (fails the test if it cannot)
  // and returns its path.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

}  // namespace gm
