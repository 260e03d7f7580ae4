/*
 * Runs Windows programs through the wine-run script, either directly as a child process or as a
 * shell line for a terminal. Both ways, and the COM port link, first go through wine_prefix(), so
 * the prefix exists before anything uses it. A port has to be constructed before the program that
 * opens it starts, and outlive that program.
 */
#include "tests/windows_e2e/windows_e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "tests/support/built_program.h"
#include "tests/support/file_text.h"

namespace gm::windows_e2e {
namespace {

const char kWineRun[] = GM_SOURCE_DIR "/cmake/wine-run";

}  // namespace

std::string windows_program(const std::string& name) {
  return GM_WINDOWS_BIN_DIR "/" + name + ".exe";
}

const std::string& wine_prefix() {
  // The prefix is a sibling of the bin directory: /b/win/bin gives /b/win/wine-prefix.
  static const std::string prefix =
      std::filesystem::path(GM_WINDOWS_BIN_DIR).parent_path().string() + "/wine-prefix";
  static std::once_flag made;
  // Calls run_child itself, since run_windows would re-enter this call_once and deadlock. A failed
  // run is reported but not retried.
  std::call_once(made, [] {
    // The first run creates the prefix (and its dosdevices folder).
    ChildResult version = run_child({kWineRun, windows_program("caldump"), "--version"});
    EXPECT_EQ(version.status, 0) << version.err;
  });
  return prefix;
}

std::string wine_command_line(const std::string& name, const std::vector<std::string>& arguments,
                              const Environment& environment) {
  wine_prefix();
  std::string line = "env -u GM_COM1 -u GM_COM2 -u GM_COM3 -u GM_COM4 -u GM_GPIB GM_POLL_NS=20";
  // These follow the -u options and GM_POLL_NS=20, so a value given here wins. Only the value is
  // quoted; the variable must be a plain shell word.
  for (const auto& [variable, value] : environment)
    line += " " + variable + "=" + shell_quoted(value);
  line += " " + shell_quoted(kWineRun) + " " + shell_quoted(windows_program(name));
  for (const std::string& argument : arguments) line += " " + shell_quoted(argument);
  return line;
}

ChildResult run_windows(const std::string& name, const std::vector<std::string>& arguments,
                        const std::string& directory, const Environment& environment) {
  wine_prefix();
  ChildSetup setup = program_setup(directory);
  setup.environment.insert(setup.environment.end(), environment.begin(), environment.end());
  std::vector<std::string> argv = {kWineRun, windows_program(name)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_child(argv, setup);
}

WineComPort::WineComPort(int number, const std::string& device)
    : number_(number), link_(wine_prefix() + "/dosdevices/com" + std::to_string(number)) {
  std::error_code error;
  // create_symlink fails on an existing name, so a link left by an earlier run goes first.
  std::filesystem::remove(link_, error);
  std::filesystem::create_symlink(device, link_, error);
  EXPECT_FALSE(error) << "cannot link " << link_ << " to " << device << ": " << error.message();
}

WineComPort::~WineComPort() {
  std::error_code ignored;
  std::filesystem::remove(link_, ignored);
}

}  // namespace gm::windows_e2e
