/*
 * Runs find_serial_ports() on a made-up sys and dev tree and compares each port found, field by
 * field and in order, with what the tree describes; a missing tree must give an empty list.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/serial_ports.h"
#include "tests/platform/sysfs_fixture.h"

namespace gm {
namespace {

// A tuple of references, so the port must outlive the comparison; a field not listed here is not
// compared.
auto fields(const SerialPortInfo& p) {
  return std::tie(p.device, p.by_id, p.usb_id, p.serial, p.driver, p.description);
}

TEST(SerialPorts, EachHardwareTtyWithWhatSysfsAndUdevKnow) {
  SysfsFixture host;
  const std::string dev = host.dev();
  // Expected values: the fixture's files, as its header lists them.
  const SerialPortInfo expected[] = {
      {dev + "/ttyACM0", dev + "/serial/by-id/usb-Arduino__www.arduino.cc__0043_-if00", "2341:0043",
       "", "cdc_acm", "Arduino (www.arduino.cc)"},
      {dev + "/ttyS0", "", "", "", "serial", ""},
      {dev + "/ttyS4", "", "", "", "8250_pci", ""},
      {dev + "/ttyS10", "", "", "", "8250_pci", ""},
      {dev + "/ttyUSB0", dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0",
       "0403:6001", "A1B2C3", "ftdi_sio", "FTDI FT232R USB UART"},
  };
  std::vector<SerialPortInfo> found = find_serial_ports(host.sys(), host.dev());
  ASSERT_EQ(found.size(), std::size(expected));
  // Matching by index also checks the order: ttyS4 comes before ttyS10, by number and not by text.
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].device);
    EXPECT_EQ(fields(found[i]), fields(expected[i]));
  }
}

TEST(SerialPorts, NoTreeNoPorts) {
  EXPECT_TRUE(find_serial_ports("/nonexistent/sys", "/nonexistent/dev").empty());
}

}  // namespace
}  // namespace gm
