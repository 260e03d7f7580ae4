// --list-ports end to end, on what this machine has: the COM lines show a
// pseudo-terminal the test makes, and the device lines agree with pyserial's
// own listing where it is installed. (The listing of USB adapters, by-id
// names and drivers is tested on a sysfs fixture in tests/platform.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

ChildResult list_ports(const std::string& program, const Environment& environment) {
  ChildSetup setup;
  setup.unset = {"GM_COM1", "GM_COM2", "GM_COM3", "GM_COM4"};
  setup.environment = environment;
  return run_child({built_program(program), "--list-ports"}, setup);
}

TEST(ListPorts, ComPortsShowThePseudoTerminalBehindALink) {
  TempDir dir("list-ports");
  std::string link = dir.path("meter");
  GmsimServer gmsim({"--link=" + link});
  ASSERT_NE(gmsim.where(), "");
  Environment environment = {{"GM_COM1", link},
                             {"GM_COM2", "sim"},
                             {"GM_COM3", dir.path("unplugged")},
                             {"GM_COM4", gmsim.where()}};
  ChildResult caldump = list_ports("caldump", environment);
  EXPECT_EQ(caldump.status, 0);
  EXPECT_EQ(caldump.err, "");
  std::vector<std::string> lines = text_lines(caldump.out);
  ASSERT_GE(lines.size(), 5u) << caldump.out;
  std::vector<std::string> com_lines(lines.end() - 4, lines.end());
  EXPECT_EQ(com_lines, (std::vector<std::string>{
                           "COM1 = " + link + " (GM_COM1) -> " + gmsim.where(),
                           "COM2 = sim (GM_COM2): the simulated meter",
                           "COM3 = " + dir.path("unplugged") + " (GM_COM3): not present",
                           "COM4 = " + gmsim.where() + " (GM_COM4)",
                       }));
  std::string devices = caldump.out.substr(0, caldump.out.find("COM1 = "));

  // serdemo has COM1 only; gmsim, which serves a device rather than a COM
  // port, and busdemo, whose "++" adapter is named by its device, list the
  // devices alone. All four list the same devices.
  ChildResult serdemo = list_ports("serdemo", environment);
  EXPECT_EQ(serdemo.status, 0);
  EXPECT_EQ(serdemo.out, devices + com_lines[0] + "\n");
  ChildResult listed_by_gmsim = list_ports("gmsim", environment);
  EXPECT_EQ(listed_by_gmsim.status, 0);
  EXPECT_EQ(listed_by_gmsim.out, devices);
  ChildResult busdemo = list_ports("busdemo", environment);
  EXPECT_EQ(busdemo.status, 0);
  EXPECT_EQ(busdemo.err, "");
  EXPECT_EQ(busdemo.out, devices);
}

// The devices this machine has, as pyserial (Debian's python3-serial) finds
// them: each one caldump lists is a character device, its by-id name leads
// to it, and the two listings name the same devices. pyserial also shows
// the legacy ports the kernel reserves without a UART, which caldump
// leaves out; those are not counted.
TEST(ListPorts, DevicesAgreeWithPyserial) {
  ChildResult pyserial =
      run_child({"/usr/bin/python3", "-c",
                 "import os\n"
                 "from serial.tools import list_ports_linux\n"
                 "for p in list_ports_linux.comports():\n"
                 "    d = os.path.realpath(p.usb_device_path or '/sys/class/tty/' + p.name + "
                 "'/device')\n"
                 "    print(p.device, 'legacy' if '/serial8250' in d else 'real')\n"});
  if (pyserial.status != 0) GTEST_SKIP() << "pyserial is not installed: " << pyserial.err;
  std::set<std::string> expected;
  for (const std::string& line : text_lines(pyserial.out)) {
    if (line.substr(line.find(' ') + 1) == "real") expected.insert(line.substr(0, line.find(' ')));
  }

  ChildResult caldump = list_ports("caldump", {});
  ASSERT_EQ(caldump.status, 0);
  std::set<std::string> listed;
  for (const std::string& line : text_lines(caldump.out)) {
    if (line.rfind("/dev/", 0) != 0) continue;
    std::string device = line.substr(0, line.find(' '));
    listed.insert(device);
    EXPECT_TRUE(std::filesystem::is_character_file(device)) << line;
    if (std::size_t at = line.find(" by-id="); at != std::string::npos) {
      std::string by_id = line.substr(at + 7, line.find(' ', at + 7) - at - 7);
      EXPECT_EQ(std::filesystem::canonical(by_id), device) << line;
    }
  }
  EXPECT_EQ(listed, expected) << caldump.out;
  if (listed.empty()) {
    EXPECT_EQ(caldump.out.substr(0, caldump.out.find('\n') + 1),
              "no serial devices found (none in /sys/class/tty has a device)\n");
  }
}

}  // namespace
}  // namespace gm
