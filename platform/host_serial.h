// The host's serial devices as SerialLines. One backend is built per
// platform: termios (host/host_serial_posix.h) or the Win32 communications API
// (host/host_serial_win32.h); each header says how its host shows line errors
// and a lost device; both hold what a program sends in a SendQueue
// (send_queue.h).
#pragma once

#include <string>

#include "platform/line_open.h"

namespace gm {

// Opens the host device `path` for COM port `com_index` (0 to 3, named
// COM1 to COM4 in messages) for exclusive use, set to 9600 baud, 8 data
// bits, no parity, one stop bit. On failure the result has no line and one
// OsError {"open PATH (COM1)", errno}: ENOENT for a device that is not
// there, EBUSY for one that another program holds (its detail "in use by
// ..."), EACCES for one the user may not open.
LineOpenResult open_host_serial(const std::string& path, int com_index);

}  // namespace gm
