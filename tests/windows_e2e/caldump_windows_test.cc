// caldump.exe under Wine against gmsim on a pseudo-terminal that a
// dosdevices link makes a COM port: the same reports, statuses and screens
// as the Linux build's caldump against the same meter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/caldump_e2e.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"
#include "tests/support/trace_file.h"
#include "tests/windows_e2e/windows_e2e.h"

namespace gm::windows_e2e {
namespace {

const std::vector<std::string> kQuietToFiles = {"COM1",   "9600",   "N",      "1",
                                                "c1.dat", "c2.dat", "c3.dat", "N"};
const char* const kReports[] = {"c1.dat", "c2.dat", "c3.dat"};

using e2e::example_file;

// The Linux build's caldump, quiet, against its own gmsim with `meter`, in
// `directory`.
ChildResult linux_run(const std::vector<std::string>& meter, const std::string& directory) {
  GmsimServer sim(meter);
  std::vector<std::string> arguments = {"--device=" + sim.where()};
  arguments.insert(arguments.end(), kQuietToFiles.begin(), kQuietToFiles.end());
  return e2e::run_caldump(arguments, directory);
}

void linux_reports(const std::vector<std::string>& meter, const TempDir& dir) {
  ChildResult run = linux_run(meter, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
}

// Each report of `windows` equals the one of the Linux run made just
// before it or the one made just after: the DATE line holds the minute,
// and a minute may turn between two runs, never twice.
void expect_same_reports(const TempDir& windows, const TempDir& before, const TempDir& after) {
  for (const char* report : kReports) {
    SCOPED_TRACE(report);
    const std::string got = read_file(windows.path(report));
    ASSERT_FALSE(got.empty());
    if (got != read_file(before.path(report))) {
      EXPECT_EQ(got, read_file(after.path(report)));
    }
  }
}

TEST(CaldumpOnWindows, ReportsByteForByteAsTheLinuxBuildsByDeviceAndByGmCom1) {
  const std::vector<std::vector<std::string>> meters = {
      {}, {example_file("three_probes.toml")}, {example_file("absent_channel.toml")}};
  for (const auto& meter : meters) {
    SCOPED_TRACE(meter.empty() ? "built-in sample" : meter.front());
    TempDir before("win-e2e"), by_device("win-e2e"), by_environment("win-e2e"), after("win-e2e");
    linux_reports(meter, before);
    {
      GmsimServer sim(meter);
      WineComPort com5(5, sim.where());
      std::vector<std::string> arguments = {"--device=COM5"};
      arguments.insert(arguments.end(), kQuietToFiles.begin(), kQuietToFiles.end());
      ChildResult run = run_windows("caldump", arguments, by_device.path());
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "") << "quiet mode shows nothing";
      EXPECT_EQ(run.err, "");
    }
    {
      GmsimServer sim(meter);
      WineComPort com5(5, sim.where());
      ChildResult run =
          run_windows("caldump", kQuietToFiles, by_environment.path(), {{"GM_COM1", "COM5"}});
      EXPECT_EQ(run.status, 0) << run.err;
    }
    linux_reports(meter, after);
    expect_same_reports(by_device, before, after);
    expect_same_reports(by_environment, before, after);
  }
}

// The exit status a run ends with, on each build, against a gmsim started
// with `meter`.
struct Outcome {
  int linux_status;
  int windows_status;
};
Outcome both_builds(const std::vector<std::string>& meter, int com) {
  Outcome outcome{};
  TempDir linux_dir("win-e2e"), windows_dir("win-e2e");
  outcome.linux_status = linux_run(meter, linux_dir.path()).status;
  GmsimServer sim(meter);
  WineComPort port(com, sim.where());
  std::vector<std::string> arguments = {"--device=" + port.name()};
  arguments.insert(arguments.end(), kQuietToFiles.begin(), kQuietToFiles.end());
  outcome.windows_status = run_windows("caldump", arguments, windows_dir.path()).status;
  EXPECT_FALSE(e2e::file_exists(windows_dir.path("c1.dat")));
  return outcome;
}

TEST(CaldumpOnWindows, NoMeterAndAWrongLineFormatEndAsOnLinux) {
  const struct {
    const char* what;
    std::vector<std::string> meter;
    int com;
  } cases[] = {
      {"meter switched off", {"--switched-off"}, 6},
      {"meter at 4800 baud, caldump at 9600", {"--line=4800,8N1"}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = both_builds(c.meter, c.com);
    EXPECT_EQ(outcome.linux_status, 1);
    EXPECT_EQ(outcome.windows_status, 1);
  }
}

TEST(CaldumpOnWindows, PortThatIsNotThereIsNamedWithWhatToDo) {
  TempDir dir("win-e2e");
  ChildResult run = run_windows(
      "caldump", {"--device=COM31", "COM1", "9600", "N", "1", "a", "b", "c", "N"}, dir.path());
  EXPECT_EQ(run.status, 1);
  // Standard error is a text stream on Windows: its lines end in CR LF.
  EXPECT_EQ(run.err,
            "caldump: cannot open COM31 (COM1): no such port; plug the device in or give "
            "another --device\r\n");
}

// Windows file names ignore letter case: a third report named ONE.DAT
// would be written over the first, one.dat. Refused as on Linux for two
// spellings of one name, before anything is made or sent.
TEST(CaldumpOnWindows, ReportNamesDifferingOnlyInCaseAreOneFile) {
  TempDir dir("win-e2e");
  ChildResult run = run_windows(
      "caldump", {"--sim", "COM1", "9600", "N", "1", "one.dat", "two.dat", "ONE.DAT", "N"},
      dir.path());
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.err,
            "caldump: the report of channel 1 (one.dat) and the report of channel 3 (ONE.DAT) are "
            "the same file; give each report a name of its own\r\n");
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// A COM port Windows lists (Wine lists COM1, its dosdevices link to
// /dev/ttyS0) is there: --list-ports does not call it "not present".
TEST(CaldumpOnWindows, ListedComPortIsNotCalledAbsent) {
  TempDir dir("win-e2e");
  ChildResult run = run_windows("caldump", {"--list-ports"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.rfind("COM1 driver=", 0), 0u) << run.out;
  const std::string com1 = "\nCOM1 = COM1 (default; set GM_COM1 to change)";
  std::size_t at = run.out.find(com1);
  ASSERT_NE(at, std::string::npos) << run.out;
  // The line ends there, CR LF or LF, with nothing said against it.
  EXPECT_NE(std::string("\r\n").find(run.out[at + com1.size()]), std::string::npos) << run.out;
}

TEST(CaldumpOnWindows, PositionalPortWordSelectsOnlyCom1ToCom4) {
  GmsimServer sim;
  WineComPort com8(8, sim.where());
  TempDir dir("win-e2e");
  // COM5 is no port word: it selects COM1, which GM_COM1 names; GM_COM2
  // would have been taken for COM2.
  ChildResult run = run_windows(
      "caldump", {"--trace=t.json", "COM5", "9600", "N", "1", "a.dat", "b.dat", "c.dat", "N"},
      dir.path(), {{"GM_COM1", "COM8"}, {"GM_COM2", "COM30"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(read_trace(dir.path("t.json")).empty());
  ChildResult com2 =
      run_windows("caldump", {"COM2", "9600", "N", "1", "a.dat", "b.dat", "c.dat", "N"}, dir.path(),
                  {{"GM_COM1", "COM8"}, {"GM_COM2", "COM30"}});
  EXPECT_EQ(com2.status, 1);
  EXPECT_EQ(com2.err,
            "caldump: cannot open COM30 (COM2): no such port; plug the device in or set "
            "GM_COM2\r\n");
}

TEST(CaldumpOnWindows, DisplayModeInAConsole) {
  GmsimServer sim;
  WineComPort com9(9, sim.where());
  TempDir dir("win-e2e");
  TmuxSession session(wine_command_line("caldump", {"--device=COM9"}), {}, dir.path());
  ASSERT_EQ(session.wait_for_exit(), 0);
  // Wine's console draws the screen on the terminal by itself and counts
  // the widths of the box characters its own way, so the banner may take
  // a row more there: the texts are looked for, not their rows.
  EXPECT_TRUE(
      session.wait_for_text("Establishing communications link with Gaussmeter.....\n"
                            "  PORT = COM1, BAUD = 9600, STOP = 1, PARITY = N, LENGTH = "
                            "8....\n"));
  EXPECT_TRUE(session.wait_for_text("Creating and writing CHANNEL-3 disk file...."));
  EXPECT_TRUE(session.cursor_visible()) << "the cursor is given back";
  for (const char* report : {"CHANNEL1.DAT", "CHANNEL2.DAT", "CHANNEL3.DAT"}) {
    EXPECT_TRUE(e2e::file_exists(dir.path(report))) << report;
  }
}

TEST(CaldumpOnWindows, CtrlCDuringAnUnloadLeavesTestModeAndEnds130) {
  GmsimServer sim({"--pace", example_file("three_probes.toml")});
  WineComPort com10(10, sim.where());
  TempDir dir("win-e2e");
  TmuxSession session(wine_command_line("caldump", {"--device=COM10", "--trace=trace.json"}), {},
                      dir.path());
  ASSERT_TRUE(session.wait_for_text("Unloading calibration data from CHANNEL-1...."));
  session.send_key("C-c");
  ASSERT_EQ(session.wait_for_exit(), 130);
  EXPECT_TRUE(session.cursor_visible());
  std::vector<std::string> sent = traced_commands(dir.path("trace.json"));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "TESX");
  EXPECT_FALSE(e2e::file_exists(dir.path("CHANNEL1.DAT")));
}

}  // namespace
}  // namespace gm::windows_e2e
