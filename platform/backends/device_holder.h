// Who holds a serial device, for the EBUSY detail of a failed open
// (host_serial_posix.cc). device_holder_linux.cc asks the OS;
// device_holder_win32.cc, where a COM port does not tell, says nothing.
#pragma once

#include <string>

namespace gm {

// Who holds the device at `path` open for exclusive use, as the OS tells
// it: "caldump (pid 4242)"; "" when it does not say. Looks for the
// advisory lock on the device (/proc/locks), then for a process of the
// same user with the device open (/proc/PID/fd).
std::string device_holder(const std::string& path);

}  // namespace gm
