// A small sysfs and /dev tree as a Linux host with serial devices has it,
// for tests of the port listing: class/tty entries that are links into
// devices/, the `device`, `driver` and `subsystem` links, USB attributes,
// and udev's relative by-id links.
//
//   SysfsFixture host;            // under a fresh temporary directory
//   find_serial_ports(host.sys(), host.dev());
//
// What it holds, as the kernels of recent years lay it out:
//   ttyUSB0  FTDI FT232R on USB (0403:6001, serial A1B2C3), ftdi_sio, by-id link
//   ttyACM0  an Arduino on USB (2341:0043, no serial number, manufacturer only), cdc_acm, by-id
//   ttyS0    a PNP UART behind the serial-base controller and port of kernel 6.5 on, serial
//   ttyS4    a PCI UART, the tty directly on the device, 8250_pci
//   ttyS10   the same on another PCI function
//   ttyS1    a legacy port the kernel reserves, on the serial8250 placeholder (older layout)
//   ttyS2    the same in the serial-base layout
//   tty0, ptmx   virtual: no device
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace gm {

class SysfsFixture {
 public:
  SysfsFixture();
  std::string sys() const { return root_.path("sys"); }
  std::string dev() const { return root_.path("dev"); }

 private:
  void directory(const std::string& path);
  void file(const std::string& path, const std::string& text);
  void link(const std::string& path, const std::string& target);
  // class/tty/NAME -> the tty under `parent`, whose `device` leads to `parent`.
  void tty(const std::string& name, const std::string& parent);
  void driver(const std::string& device, const std::string& bus, const std::string& name);

  TempDir root_{"sysfs-fixture"};
};

}  // namespace gm
