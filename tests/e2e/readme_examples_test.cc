// The README's "Talking to the meter from your own code" examples, taken
// from the README as a user would paste them and run against gmsim with
// Debian's python3 (python3-serial, python3-pyvisa, python3-pyvisa-py).
// Only the meter's place is put in: the link the test's gmsim keeps for
// "/tmp/gm-meter", the port its "++" controller got for "PORT = 40123".
// And gmlog's example run, against the output the README shows for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

std::string section_of_readme(
    const std::string& heading = "Talking to the meter from your own code") {
  std::string readme = read_file(GM_SOURCE_DIR "/README.md");
  std::size_t start = readme.find("\n## " + heading + "\n");
  if (start == std::string::npos) return {};
  std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> python_blocks(const std::string& text) {
  std::vector<std::string> blocks;
  const std::string open = "\n```python\n";
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    std::size_t close = text.find("\n```\n", at);
    if (close == std::string::npos) break;
    blocks.push_back(text.substr(at, close - at + 1));
    at = close;
  }
  return blocks;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

ChildResult run_python(const TempDir& dir, const std::string& script) {
  ChildSetup setup;
  setup.directory = dir.path();
  return run_child({"/usr/bin/python3", dir.write("example.py", script)}, setup);
}

class ReadmeExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string section = section_of_readme();
    ASSERT_NE(section, "") << "the README has lost its section";
    EXPECT_NE(section.find("\ngmsim --link=/tmp/gm-meter &\n"), std::string::npos)
        << "the README no longer says how to start the meter the examples use";
    blocks_ = python_blocks(section);
    ASSERT_EQ(blocks_.size(), 3u) << "pyserial, PyVISA on the line, PyVISA through \"++\"";
  }
  std::vector<std::string> blocks_;
  TempDir dir_{"readme"};
};

// What the meter answers, from its command set: set-up commands echoed,
// a reading "ME1" and eight characters.
const char* const kReading = "ME1.{8}\n";

TEST_F(ReadmeExamples, PyserialOnTheSerialLine) {
  GmsimServer gmsim({"--link=" + dir_.path("meter")});
  ChildResult run = run_python(dir_, replaced(blocks_[0], "/tmp/gm-meter", dir_.path("meter")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      std::regex_match(run.out, std::regex(std::string("LO2\nMO12\n") + kReading + "LO1\n")))
      << run.out;
}

TEST_F(ReadmeExamples, PyvisaOnTheSerialLine) {
  GmsimServer gmsim({"--link=" + dir_.path("meter")});
  ChildResult run = run_python(dir_, replaced(blocks_[1], "/tmp/gm-meter", dir_.path("meter")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_match(run.out, std::regex(std::string("LO2\n") + kReading + "LO1\n")))
      << run.out;
}

TEST_F(ReadmeExamples, PyvisaThroughTheGpibController) {
  GmsimServer gmsim({"--gpib", "--tcp=0"});
  ASSERT_EQ(gmsim.where().rfind("port ", 0), 0u) << gmsim.where();
  std::string port = gmsim.where().substr(5);
  ChildResult run = run_python(dir_, replaced(blocks_[2], "PORT = 40123", "PORT = " + port));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_match(run.out, std::regex(std::string("15\n") + kReading))) << run.out;
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Whether a printed word agrees with the README's: the same text, a UTC
// time (each run has its own), or a number within what the example meter's
// description lets vary from run to run (its 0.05 G noise, a field that
// moves about 5 G a second read a millisecond or two apart, a rate rounded
// from a span of one second): 0.05, or 2 %.
bool agrees(const std::string& readme, const std::string& printed) {
  if (readme == printed) return true;
  static const std::regex utc("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z");
  if (std::regex_match(readme, utc) && std::regex_match(printed, utc)) return true;
  std::size_t readme_at = readme.find('=') + 1, printed_at = printed.find('=') + 1;
  if (readme.substr(0, readme_at) != printed.substr(0, printed_at)) return false;
  char* readme_end = nullptr;
  char* printed_end = nullptr;
  double a = std::strtod(readme.c_str() + readme_at, &readme_end);
  double b = std::strtod(printed.c_str() + printed_at, &printed_end);
  if (*readme_end != '\0' || *printed_end != '\0' || readme_end == readme.c_str() + readme_at)
    return false;
  return std::fabs(a - b) <= std::max(0.05, 0.02 * std::fabs(a));
}

TEST(ReadmeGmlogExample, PrintsWhatTheReadmeShows) {
  std::string section = section_of_readme("gmlog, the field logger");
  ASSERT_NE(section, "") << "the README has lost its gmlog section";
  const std::string prompt = "\n$ gmlog ";
  std::size_t at = section.find(prompt);
  ASSERT_NE(at, std::string::npos) << "the gmlog section has no example run";
  std::size_t command_end = section.find('\n', at + 1);
  std::size_t block_end = section.find("\n```\n", command_end);
  ASSERT_NE(block_end, std::string::npos);
  std::string shown = section.substr(command_end + 1, block_end - command_end);

  // The command as typed in the source tree, its log put in a directory
  // of the test's own.
  TempDir dir("readme");
  std::vector<std::string> argv = {built_program("gmlog")};
  std::size_t command_start = at + prompt.size();
  for (const std::string& word :
       words_of(section.substr(command_start, command_end - command_start))) {
    if (word.rfind("--output=", 0) == 0) {
      argv.push_back("--output=" + dir.path(word.substr(9)));
    } else {
      argv.push_back(word);
    }
  }
  ChildSetup setup;
  setup.directory = GM_SOURCE_DIR;
  ChildResult run = run_child(argv, setup);
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> shown_lines = text_lines(shown), printed_lines = text_lines(run.out);
  ASSERT_EQ(printed_lines.size(), shown_lines.size()) << run.out;
  for (std::size_t i = 0; i < shown_lines.size(); ++i) {
    std::vector<std::string> readme = words_of(shown_lines[i]),
                             printed = words_of(printed_lines[i]);
    bool same = readme.size() == printed.size();
    for (std::size_t w = 0; same && w < readme.size(); ++w) same = agrees(readme[w], printed[w]);
    EXPECT_TRUE(same) << "the README shows\n  " << shown_lines[i] << "\nthe program prints\n  "
                      << printed_lines[i];
  }
}

}  // namespace
}  // namespace gm
