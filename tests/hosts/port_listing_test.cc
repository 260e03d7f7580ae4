/*
 * Checks the two listings a user reads to find a port: the serial devices of the host, and the COM
 * ports with the device each leads to. The device lines are built from made-up records alone,
 * while the COM lines also depend on the GM_COM variables and on files, so those tests set the
 * variables and use a temporary directory.
 */
#include "hosts/port_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

TEST(PortListing, OneLinePerDeviceWithTheFieldsKnown) {
  std::vector<SerialPortInfo> ports = {
      {"/dev/ttyS0", "", "", "", "serial", ""},
      {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "0403:6001",
       "A1B2C3", "ftdi_sio", "FTDI FT232R USB UART"},
      {"/dev/ttyACM0", "", "2341:0043", "ab \"7\"\\", "cdc_acm", ""},
  };
  EXPECT_EQ(serial_port_lines(ports),
            "/dev/ttyS0 driver=serial\n"
            "/dev/ttyUSB0 by-id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 "
            "usb=0403:6001 serial=A1B2C3 driver=ftdi_sio description=\"FTDI FT232R USB UART\"\n"
            "/dev/ttyACM0 usb=2341:0043 serial=\"ab \\\"7\\\"\\\\\" driver=cdc_acm\n");
}

TEST(PortListing, AnEmptyListSaysSo) {
  EXPECT_EQ(serial_port_lines({}),
            "no serial devices found (none in /sys/class/tty has a device)\n");
}

TEST(PortListing, EachComPortWithWhereItsDeviceComesFromAndLeads) {
  TempDir dir("port-listing");
  std::string device = dir.write("meter", "");
  // The link stands in for a by-id name, so that the COM1 line has a target to show after the
  // arrow.
  ASSERT_EQ(symlink(device.c_str(), dir.path("by-id-name").c_str()), 0);
  ScopedEnvironment env;
  env.set("GM_COM1", dir.path("by-id-name"));
  env.set("GM_COM2", "sim:three.toml");
  env.set("GM_COM3", dir.path("unplugged"));
  env.set("GM_COM4", "");  // empty counts as not set
  // The argument is the highest zero-based index, not a count: 3 lists COM1 to COM4.
  std::string lines = com_port_lines(3);
  std::string com4 = "COM4 = /dev/ttyS3 (default; set GM_COM4 to change)";
  // The + 1 steps over the newline. Were COM4 missing, npos + 1 would wrap to 0 and the comparison
  // below would fail on an empty string.
  std::size_t last = lines.find("\nCOM4 ") + 1;
  EXPECT_EQ(lines.substr(0, last),
            "COM1 = " + dir.path("by-id-name") + " (GM_COM1) -> " + device + "\n" +
                "COM2 = sim:three.toml (GM_COM2): the simulated meter\n" +
                "COM3 = " + dir.path("unplugged") + " (GM_COM3): not present\n");
  // Only the start of the COM4 line is compared, since what follows depends on whether this host
  // has /dev/ttyS3.
  EXPECT_EQ(lines.substr(last, com4.size()), com4);
  env.set("GM_COM1", device);
  EXPECT_EQ(com_port_lines(0), "COM1 = " + device + " (GM_COM1)\n");
}

// A device the host lists is there even where no file has its name, as a
// Windows COM port has none: listed with its driver, it is not "not
// present" a few lines further down.
TEST(PortListing, ComPortOfAListedDeviceIsPresent) {
  const std::vector<SerialPortInfo> ports = {{"COM1", "", "", "", "Serial", ""},
                                             {"COM12", "", "", "", "VCP0", ""}};
  ScopedEnvironment env;
  env.set("GM_COM1", "COM1");
  env.set("GM_COM2", "\\\\.\\COM12");
  env.set("GM_COM3", "COM3");
  EXPECT_EQ(com_port_lines(2, ports),
            "COM1 = COM1 (GM_COM1)\n"
            "COM2 = \\\\.\\COM12 (GM_COM2)\n"
            "COM3 = COM3 (GM_COM3): not present\n");
}

}  // namespace
}  // namespace gm
