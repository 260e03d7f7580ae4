// The README's "Talking to the meter from your own code" examples, taken
// from the README as a user would paste them and run against gmsim with
// Debian's python3 (python3-serial, python3-pyvisa, python3-pyvisa-py).
// Only the meter's place is put in: the link the test's gmsim keeps for
// "/tmp/gm-meter", the port its "++" controller got for "PORT = 40123".
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

std::string section_of_readme() {
  std::string readme = read_file(GM_SOURCE_DIR "/README.md");
  std::size_t start = readme.find("\n## Talking to the meter from your own code\n");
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

}  // namespace
}  // namespace gm
