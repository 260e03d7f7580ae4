// serdemo.exe under Wine against gmsim on a pseudo-terminal made COM1:
// the same dialogue as the Linux build's, and Ctrl-C as on Linux.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"
#include "tests/windows_e2e/windows_e2e.h"

namespace gm::windows_e2e {
namespace {

// With standard input at end of file both help screens pass and the
// measurements end after the first: a whole run without a keyboard.
TEST(SerdemoOnWindows, SameDialogueAsTheLinuxBuild) {
  TempDir dir("win-e2e");
  std::vector<std::string> linux_sent;
  {
    GmsimServer sim({"--seed=7"});
    ChildSetup setup = program_setup(dir.path());
    setup.environment.push_back({"GM_COM1", sim.where()});
    ChildResult run = run_child({built_program("serdemo"), "--trace=linux.json"}, setup);
    ASSERT_EQ(run.status, 0) << run.err;
    linux_sent = traced_commands(dir.path("linux.json"));
  }
  GmsimServer sim({"--seed=7"});
  WineComPort com12(12, sim.where());
  ChildResult run =
      run_windows("serdemo", {"--trace=windows.json"}, dir.path(), {{"GM_COM1", "COM12"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Command sent = LO2\t GM response = LO2\r\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(traced_commands(dir.path("windows.json")), linux_sent);
  ASSERT_FALSE(linux_sent.empty());
  EXPECT_EQ(linux_sent.back(), "LO1");
}

TEST(SerdemoOnWindows, CtrlCUnlocksTheFrontPanelAndEnds130) {
  GmsimServer sim;
  WineComPort com13(13, sim.where());
  TempDir dir("win-e2e");
  TmuxSession session(wine_command_line("serdemo", {"--trace=trace.json"}, {{"GM_COM1", "COM13"}}),
                      {}, dir.path());
  ASSERT_TRUE(session.wait_for_text("Press any key to continue"));
  session.send_keys("x");
  ASSERT_TRUE(session.wait_for_text("Press any key to start"));
  session.send_keys("x");
  ASSERT_TRUE(session.wait_for_text("GM response = ME1"));
  session.send_key("C-c");
  ASSERT_EQ(session.wait_for_exit(), 130);
  std::vector<std::string> sent = traced_commands(dir.path("trace.json"));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "LO1");
}

}  // namespace
}  // namespace gm::windows_e2e
