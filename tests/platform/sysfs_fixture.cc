#include "tests/platform/sysfs_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace gm {
namespace {

namespace fs = std::filesystem;

// The relative path from directory `from` to `to`, both inside the tree,
// as sysfs writes its links.
std::string relative(const std::string& from, const std::string& to) {
  return fs::path(to).lexically_relative(fs::path(from)).string();
}

}  // namespace

void SysfsFixture::directory(const std::string& path) {
  std::error_code error;
  fs::create_directories(root_.path(path), error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

void SysfsFixture::file(const std::string& path, const std::string& text) {
  directory(fs::path(path).parent_path().string());
  root_.write(path, text);
}

void SysfsFixture::link(const std::string& path, const std::string& target) {
  directory(fs::path(path).parent_path().string());
  std::error_code error;
  fs::create_symlink(relative(fs::path(path).parent_path().string(), target), root_.path(path),
                     error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

void SysfsFixture::tty(const std::string& name, const std::string& parent) {
  std::string node = parent + "/tty/" + name;
  directory(node);
  file(node + "/dev", "4:64\n");
  link(node + "/device", parent);
  link(node + "/subsystem", "sys/class/tty");
  link("sys/class/tty/" + name, node);
}

void SysfsFixture::driver(const std::string& device, const std::string& bus,
                          const std::string& name) {
  directory("sys/bus/" + bus + "/drivers/" + name);
  link(device + "/driver", "sys/bus/" + bus + "/drivers/" + name);
  link(device + "/subsystem", "sys/bus/" + bus);
}

SysfsFixture::SysfsFixture() {
  const std::string pci = "sys/devices/pci0000:00";
  const std::string usb = pci + "/0000:00:14.0/usb1";

  // FTDI: the tty sits on the usb-serial port device, below the interface.
  file(usb + "/1-2/idVendor", "0403\n");
  file(usb + "/1-2/idProduct", "6001\n");
  file(usb + "/1-2/serial", "A1B2C3\n");
  file(usb + "/1-2/manufacturer", "FTDI\n");
  file(usb + "/1-2/product", "FT232R USB UART\n");
  driver(usb + "/1-2/1-2:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  tty("ttyUSB0", usb + "/1-2/1-2:1.0/ttyUSB0");
  link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "dev/ttyUSB0");

  // CDC ACM: the tty sits on the interface itself.
  file(usb + "/1-3/idVendor", "2341\n");
  file(usb + "/1-3/idProduct", "0043\n");
  file(usb + "/1-3/manufacturer", "Arduino (www.arduino.cc)\n");
  driver(usb + "/1-3/1-3:1.0", "usb", "cdc_acm");
  tty("ttyACM0", usb + "/1-3/1-3:1.0");
  link("dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_-if00", "dev/ttyACM0");

  // A PNP UART as kernel 6.5 on shows it: controller and port between.
  const std::string pnp = "sys/devices/pnp0/00:01";
  driver(pnp, "pnp", "serial");
  directory("sys/bus/serial-base/drivers/ctrl");
  directory("sys/bus/serial-base/drivers/port");
  driver(pnp + "/00:01:0", "serial-base", "ctrl");
  driver(pnp + "/00:01:0/00:01:0.0", "serial-base", "port");
  tty("ttyS0", pnp + "/00:01:0/00:01:0.0");

  // PCI UARTs, the tty straight on the device.
  driver(pci + "/0000:00:16.3", "pci", "8250_pci");
  tty("ttyS4", pci + "/0000:00:16.3");
  driver(pci + "/0000:00:16.4", "pci", "8250_pci");
  tty("ttyS10", pci + "/0000:00:16.4");

  // The legacy ports the kernel holds whether or not a UART is there.
  const std::string legacy = "sys/devices/platform/serial8250";
  driver(legacy, "platform", "serial8250");
  tty("ttyS1", legacy);
  driver(legacy + "/serial8250:0", "serial-base", "ctrl");
  driver(legacy + "/serial8250:0/serial8250:0.2", "serial-base", "port");
  tty("ttyS2", legacy + "/serial8250:0/serial8250:0.2");

  // Virtual terminals: a class entry, no device.
  for (const char* name : {"tty0", "ptmx"}) {
    directory(std::string("sys/devices/virtual/tty/") + name);
    link(std::string("sys/class/tty/") + name, std::string("sys/devices/virtual/tty/") + name);
  }
  for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "ttyS4", "ttyS10"}) {
    file(std::string("dev/") + name, "");
  }
}

}  // namespace gm
