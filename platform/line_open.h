// What opening a serial line gives: the line, or why there is none.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/os_error.h"
#include "platform/serial_line.h"

namespace gm {

struct LineOpenResult {
  std::unique_ptr<SerialLine> line;  // null when it could not be opened
  std::optional<OsError> error;      // why not: device missing, busy, no permission
  // A simulated meter whose description file is bad (65) or cannot be
  // read (66); 0 for every other outcome.
  int exit_status = 0;
};

// Opens the line that `address` names (a device path, "sim" or "sim:FILE")
// for COM port `com_index` (0 to 3, named COM1 to COM4 in messages).
// Host devices are opened for exclusive use; "sim" attaches the simulated
// meter in-process. Defined where all backends are known (pc_assembly.cc).
LineOpenResult open_serial_line(const std::string& address, int com_index);

}  // namespace gm
