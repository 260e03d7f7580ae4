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
    dir_.write("CHANNEL1.DAT", "");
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
    // Clears the screen, so that the wait below cannot match text left by an earlier completion.
    session_->send_key("C-l");
    session_->send_keys(line);
    session_->send_key("Tab");
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a timeout
    // the screen is still returned for the caller's checks.
    EXPECT_TRUE(session_->wait_for_text(expected, std::chrono::seconds(10)));
    std::string screen = session_->capture();
    // Empties the typed line for the next call; the capture has to come first.
    session_->send_key("C-u");
    return screen;
  }

  TempDir dir_{"completion"};
  std::optional<TmuxSession> session_;
};

TEST_F(Completion, OptionsComeFromTheProgramsHelp) {
  // The "$ " ties the match to the prompt line, so the word must have been completed in place and
  // not merely listed.
  complete("caldump --dev", "$ caldump --device=");
  complete("gmsim --gpib --tcp=0 --print", "$ gmsim --gpib --tcp=0 --print-port");
  std::string all = complete("serdemo --", "--list-ports");
  EXPECT_NE(all.find("--trace="), std::string::npos) << all;
  EXPECT_EQ(all.find("--gpib"), std::string::npos) << all;
}

TEST_F(Completion, MeterDescriptionsAreTomlFiles) {
  // The wait covers a.toml only; the other names are looked up in the same capture.
  std::string listed = complete("caldump --sim=", "a.toml");
  EXPECT_NE(listed.find("b.toml"), std::string::npos) << listed;
  EXPECT_NE(listed.find("sub/"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("notes.txt"), std::string::npos) << listed;
  // Only a.toml starts with "a", so the name is completed in place behind the "sim:" prefix.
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

// gmreport: its commands, then each command's own options and their
// values, and files wherever a file goes; the directory's files where
// nothing else fits, as bash offers for a command it knows nothing of.
TEST_F(Completion, GmlogCommandsAndTheirWords) {
  complete("gmlog pu", "$ gmlog push");
  complete("gmlog db ", "$ gmlog db init");
  complete("gmlog push --me", "$ gmlog push --meter=");
}

TEST_F(Completion, GmreportCommandsTheirOwnOptionsAndFiles) {
  std::string commands = complete("gmreport ", "history");
  for (const char* command : {"archive", "diff", "export", "html", "plot", "show"}) {
    EXPECT_NE(commands.find(command), std::string::npos) << command << "\n" << commands;
  }
  EXPECT_EQ(commands.find("CHANNEL1.DAT"), std::string::npos) << commands;
  std::string archive = complete("gmreport archive ", "export");
  for (const char* command : {"add", "list", "show"}) {
    EXPECT_NE(archive.find(command), std::string::npos) << command << "\n" << archive;
  }

  std::string plot = complete("gmreport plot --", "--view=");
  EXPECT_NE(plot.find("--output="), std::string::npos) << plot;
  for (const char* other : {"--tolerance", "--db", "--probe", "--format"}) {
    EXPECT_EQ(plot.find(other), std::string::npos) << other << "\n" << plot;
  }
  std::string list = complete("gmreport archive list --", "--probe=");
  EXPECT_EQ(list.find("--output"), std::string::npos) << list;

  complete("gmreport export --format=j", "$ gmreport export --format=json");
  complete("gmreport html a.dat --view ov", "$ gmreport html a.dat --view overlay");
  std::string tables = complete("gmreport history --table=chan_lin", "chan_lin7");
  EXPECT_NE(tables.find("chan_lin1"), std::string::npos) << tables;

  complete("gmreport show CH", "$ gmreport show CHANNEL1.DAT");
  complete("gmreport diff CHANNEL1.DAT no", "$ gmreport diff CHANNEL1.DAT notes.txt");
  complete("gmreport history --probe 7 -o no", "$ gmreport history --probe 7 -o notes.txt");
  complete("gmreport frobnicate no", "$ gmreport frobnicate notes.txt");
  complete("gmreport show --newer=no", "$ gmreport show --newer=notes.txt");
}

}  // namespace
}  // namespace gm
