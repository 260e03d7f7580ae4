/*
 * Starts caldump as a child process with a prepared setup and splits the CR LF text of its reports
 * into lines that tests can count and compare.
 */
#include "tests/e2e/caldump_e2e.h"

#include <filesystem>

#include "tests/support/built_program.h"

namespace gm::e2e {

std::string caldump_bin() { return built_program("caldump"); }

std::string example_file(const std::string& name) {
  // GM_SOURCE_DIR has to be a string literal, since it is joined to the one after it at compile
  // time.
  return GM_SOURCE_DIR "/meter/examples/" + name;
}

ChildResult run_caldump(const std::vector<std::string>& arguments, const std::string& directory,
                        const Environment& environment) {
  ChildSetup setup = program_setup(directory);
  // The caller's entries go after those from program_setup, so a name set in both occurs twice,
  // the caller's last.
  setup.environment.insert(setup.environment.end(), environment.begin(), environment.end());
  std::vector<std::string> argv = {caldump_bin()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_child(argv, setup);
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A lone CR or LF does not split. "a\r\nb\r\n" finds ends at 1 and 4 and leaves start at 6, the
  // text's size, so no empty last line is added.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // An unended rest still counts as a line but is marked: "a\r\nb" gives "a" and "(no line end)
  // b".
  if (start != text.size()) lines.push_back("(no line end) " + text.substr(start));
  return lines;
}

}  // namespace gm::e2e
