// What `--list-ports` prints (caldump, serdemo, gmsim): one line for each
// serial device of the host, then, for the programs that use COM ports,
// one line for each COM port saying which device it is set to.
//
//   /dev/ttyS0 driver=serial
//   /dev/ttyUSB0 by-id=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
//     usb=0403:6001 serial=A1B2C3 driver=ftdi_sio description="FTDI FT232R USB UART"
//   COM1 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 (GM_COM1) -> /dev/ttyUSB0
//
// (the second line is one line, broken here). A field the system does not
// know is left out; a value with a blank, a quote or a backslash is quoted
// with backslash escapes. Without any serial device the first part is one
// line that says so.
#pragma once

#include <string>
#include <vector>

#include "platform/serial_ports.h"

namespace gm {

// The device lines for `ports`, each ended by a line end.
std::string serial_port_lines(const std::vector<SerialPortInfo>& ports);

// The line of each COM port from index 0 to `last_com_index`, as the
// environment (GM_COM1 to GM_COM4) and the defaults set them: the device
// named, where it came from, and what a link leads to or that nothing is
// there. A device in `ports` (the host's own list) is there, whether or
// not a file of its name exists (a Windows COM port is none).
std::string com_port_lines(int last_com_index, const std::vector<SerialPortInfo>& ports = {});

// The whole of --list-ports on this host: the device lines, then the COM
// port lines up to `last_com_index` (-1 for none).
std::string list_ports_text(int last_com_index);

}  // namespace gm
