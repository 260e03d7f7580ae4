// The name of the computer the program runs on, as the network knows it:
// gethostname() on POSIX, the DNS host name on Windows. Empty when the OS
// cannot say.
#pragma once

#include <string>

namespace gm {

std::string host_name();

}  // namespace gm
