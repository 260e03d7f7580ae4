// The one place that knows every serial backend: an address (a device
// path, "sim" or "sim:FILE", hosts/line_address.h) names a host device or
// the in-process simulated meter, and this opens it. Only the programs'
// main() functions include it; the programs' logic gets the line through
// PcComPorts' opener.
#pragma once

#include <string>

#include "platform/line_open.h"

namespace gm {

// Opens the line that `address` names for COM port `com_index` (0 to 3,
// named COM1 to COM4 in messages). Host devices are opened for exclusive
// use; "sim" attaches the simulated meter in-process. A description file
// that cannot be read or is malformed gives no line, an error and exit
// status 66 or 65.
LineOpenResult open_serial_line(const std::string& address, int com_index);

}  // namespace gm
