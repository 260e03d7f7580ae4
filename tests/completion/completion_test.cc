// The bash completion as a person meets it: an interactive bash in tmux
// with bash-completion and our completion loaded, keys typed, the line and
// the candidates read off the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace gm {
namespace {

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kBashCompletion)) GTEST_SKIP() << "bash-completion is missing";
    dir_.write("a.toml", "");
    dir_.write("b.toml", "");
    dir_.write("notes.txt", "");
    std::filesystem::create_directory(dir_.path("sub"));
    std::string rc = dir_.write(
        ".bashrc", std::string("PS1='$ '\n") + "PATH=" GM_BIN_DIR ":$PATH\n" + ". " +
                       kBashCompletion + "\n" + ". " GM_COMPLETION_FILE "\n" +
                       "bind 'set bell-style none'\n" + "bind 'set show-all-if-ambiguous on'\n");
    session_.emplace("bash --noprofile --rcfile " + rc + " -i", TmuxSession::Environment{},
                     dir_.path());
    ASSERT_TRUE(session_->wait_for_text("$"));
  }

  // Types `line` and a Tab on a fresh prompt; returns the screen once it
  // shows `expected`.
  std::string complete(const std::string& line, const std::string& expected) {
    session_->send_key("C-l");
    session_->send_keys(line);
    session_->send_key("Tab");
    EXPECT_TRUE(session_->wait_for_text(expected, std::chrono::seconds(10)));
    std::string screen = session_->capture();
    session_->send_key("C-u");
    return screen;
  }

  TempDir dir_{"completion"};
  std::optional<TmuxSession> session_;
};

TEST_F(Completion, OptionsComeFromTheProgramsHelp) {
  complete("caldump --dev", "$ caldump --device=");
  complete("gmsim --gpib --tcp=0 --print", "$ gmsim --gpib --tcp=0 --print-port");
  std::string all = complete("serdemo --", "--list-ports");
  EXPECT_NE(all.find("--trace="), std::string::npos) << all;
  EXPECT_EQ(all.find("--gpib"), std::string::npos) << all;
}

TEST_F(Completion, MeterDescriptionsAreTomlFiles) {
  std::string listed = complete("caldump --sim=", "a.toml");
  EXPECT_NE(listed.find("b.toml"), std::string::npos) << listed;
  EXPECT_NE(listed.find("sub/"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("notes.txt"), std::string::npos) << listed;
  complete("serdemo --device=sim:a", "$ serdemo --device=sim:a.toml");
  complete("gmsim ", "b.toml");
}

TEST_F(Completion, DevicesAndCaldumpsWordsByPlace) {
  std::string devices = complete("caldump --device=", "sim:");
  // The serial devices of this machine are offered too.
  for (const char* device : {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyACM0"}) {
    if (std::filesystem::exists(device)) {
      EXPECT_NE(devices.find(device), std::string::npos) << device << "\n" << devices;
    }
  }
  std::string bauds = complete("caldump COM2 ", "4800");
  EXPECT_NE(bauds.find("9600"), std::string::npos) << bauds;
  complete("caldump --sim COM2 48", "$ caldump --sim COM2 4800");
  // A bare --sim takes no file: the next word is caldump's com word.
  std::string after_sim = complete("caldump --sim ", "COM4");
  EXPECT_EQ(after_sim.find("a.toml"), std::string::npos) << after_sim;
  complete("caldump COM2 4800 e", "$ caldump COM2 4800 E");
  complete("busdemo --gpib=prologix:t", "$ busdemo --gpib=prologix:tcp:");
}

}  // namespace
}  // namespace gm
