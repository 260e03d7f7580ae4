// The host's serial devices, with what the system knows of each, as
// `--list-ports` shows them: from the kernel's tty class in sysfs and the
// stable names udev keeps in /dev/serial/by-id.
//
// A tty counts as a serial device when it has a hardware device behind it
// (sysfs `class/tty/NAME/device`): virtual consoles, pseudo-terminals and
// the like have none and are not listed. The four legacy 8250 ports the
// kernel reserves whether or not a UART answers there (their device is the
// `serial8250` platform placeholder) are left out too, as they lead
// nowhere. Nothing here opens a device, so a port another program has
// open is listed all the same.
#pragma once

#include <string>
#include <vector>

namespace gm {

struct SerialPortInfo {
  std::string device;       // the device node, "/dev/ttyUSB0"
  std::string by_id;        // its stable name, "/dev/serial/by-id/usb-FTDI_..."; "" when none
  std::string usb_id;       // the USB vendor:product in hex, "0403:6001"; "" when not USB
  std::string serial;       // the USB serial number; "" when not given
  std::string driver;       // the kernel driver, "ftdi_sio", "cdc_acm", "serial"; "" when none
  std::string description;  // the USB manufacturer and product strings; "" when not given
};

// The serial devices under `sys_root` (sysfs, "/sys") with their nodes
// and by-id names under `dev_root` ("/dev"), sorted by name with numbers
// in numeric order (ttyS2 before ttyS10). A missing or unreadable tree
// gives an empty list; an unreadable attribute leaves its field empty.
std::vector<SerialPortInfo> find_serial_ports(const std::string& sys_root = "/sys",
                                              const std::string& dev_root = "/dev");

// What --list-ports says when find_serial_ports() found nothing: where
// this host looked. One line, without its line end.
extern const char kNoSerialPortsFound[];

}  // namespace gm
