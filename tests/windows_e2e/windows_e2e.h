// Helpers for running the Windows build's programs under Wine against the
// Linux build's gmsim: the .exe files, the Wine prefix they run in, a COM
// port made of a pseudo-terminal, and a run with its output and status.
//
//   GmsimServer sim;
//   WineComPort com5(5, sim.where());             // COM5 is gmsim's pty
//   ChildResult run = run_windows("caldump", {"--device=COM5"}, dir.path());
//
// The .exe files come from the cross build named at configure time
// (GM_WINDOWS_BIN_DIR); they run through cmake/wine-run, in the Wine
// prefix beside that build's bin/.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace gm::windows_e2e {

// The path of `name`.exe in the Windows build.
std::string windows_program(const std::string& name);

// The Wine prefix, made ready on first use.
const std::string& wine_prefix();

// A shell command line that runs `name`.exe with `arguments` under Wine,
// for a tmux pane; `environment` is set in front of it.
std::string wine_command_line(const std::string& name, const std::vector<std::string>& arguments,
                              const Environment& environment = {});

// Runs `name`.exe with `arguments` in `directory` under Wine, standard
// input from /dev/null, GM_COM1 to GM_COM4 and GM_GPIB unset and
// GM_POLL_NS short unless `environment` sets them.
ChildResult run_windows(const std::string& name, const std::vector<std::string>& arguments,
                        const std::string& directory, const Environment& environment = {});

// The link in the prefix's dosdevices that makes `device` COM`number`
// for the Windows programs, from construction to destruction.
class WineComPort {
 public:
  WineComPort(int number, const std::string& device);
  ~WineComPort();
  WineComPort(const WineComPort&) = delete;
  WineComPort& operator=(const WineComPort&) = delete;

  // "COM5"
  std::string name() const { return "COM" + std::to_string(number_); }

 private:
  int number_;
  std::string link_;
};

}  // namespace gm::windows_e2e
