// Which device a COM port reaches when the command line names none: the
// port's environment setting, else the host's own device for it.
#pragma once

#include <string>

#include "platform/com_port_names.h"

namespace gm {

// GM_COM1 to GM_COM4, the environment settings that choose the device of
// port index 0 to 3.
inline std::string com_environment_name(int com_index) { return "GM_" + com_name(com_index); }

// The host device of port index 0 to 3 when GM_COMn is not set:
// /dev/ttyS0 to /dev/ttyS3 on POSIX, COM1 to COM4 on Windows
// (default_device_posix.cc, default_device_win32.cc).
std::string com_default_device(int com_index);

}  // namespace gm
