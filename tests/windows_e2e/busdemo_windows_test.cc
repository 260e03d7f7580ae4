// busdemo.exe under Wine with gmsim's "++" GPIB controller on a
// pseudo-terminal made a COM port and on loopback TCP: the same dialogue
// as the Linux build's over the same controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"
#include "tests/windows_e2e/windows_e2e.h"

namespace gm::windows_e2e {
namespace {

// The Linux build's commands over a "++" controller on a pseudo-terminal;
// standard input at end of file ends the run after the first measurement.
std::vector<std::string> linux_dialogue(const TempDir& dir) {
  GmsimServer sim({"--gpib"});
  ChildResult run =
      run_child({built_program("busdemo"), "--gpib=prologix:" + sim.where(), "--trace=linux.json"},
                program_setup(dir.path()));
  EXPECT_EQ(run.status, 0) << run.err;
  return traced_commands(dir.path("linux.json"));
}

TEST(BusdemoOnWindows, PrologixOnAComPortAndOnTcpAsOnLinux) {
  TempDir dir("win-e2e");
  const std::vector<std::string> expected = linux_dialogue(dir);
  ASSERT_FALSE(expected.empty());
  {
    GmsimServer sim({"--gpib"});
    WineComPort com14(14, sim.where());
    ChildResult run =
        run_windows("busdemo", {"--gpib=prologix:COM14", "--trace=serial.json"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(traced_commands(dir.path("serial.json")), expected);
  }
  {
    GmsimServer sim({"--gpib", "--tcp=0", "--print-port"});
    ChildResult run =
        run_windows("busdemo", {"--gpib=prologix:tcp:127.0.0.1:" + sim.where(), "--trace=tcp.json"},
                    dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(traced_commands(dir.path("tcp.json")), expected);
  }
}

TEST(BusdemoOnWindows, ControllerThatRefusesTheConnectionIsNamed) {
  TempDir dir("win-e2e");
  // Port 1 on loopback: nothing listens there.
  ChildResult run = run_windows("busdemo", {"--gpib=prologix:tcp:127.0.0.1:1"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("busdemo: GPIB controller prologix:tcp:127.0.0.1:1: connect to "
                          "127.0.0.1 port 1: ",
                          0),
            0u)
      << run.err;
}

}  // namespace
}  // namespace gm::windows_e2e
