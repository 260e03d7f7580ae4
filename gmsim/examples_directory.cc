#include "gmsim/examples_directory.h"

#include <filesystem>
#include <system_error>

namespace gm::gmsim {

std::string meter_examples_directory() {
  namespace fs = std::filesystem;
  std::error_code error;
  // The program's own path, whatever name it was started by.
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    fs::path installed = program.parent_path().parent_path() / GM_EXAMPLES_RELATIVE_DIR;
    if (fs::is_directory(installed, error)) return installed.string();
  }
  if (fs::is_directory(GM_EXAMPLES_SOURCE_DIR, error)) return GM_EXAMPLES_SOURCE_DIR;
  return GM_EXAMPLES_INSTALL_DIR;
}

}  // namespace gm::gmsim
