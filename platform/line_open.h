// What opening a serial line gives: the line, or why there is none. Every
// backend returns it (the host's serial devices, the "++" adapter on TCP,
// the in-process simulated meter); hosts/open_serial_line.h chooses among them.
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

}  // namespace gm
