// device_holder() on Windows: a COM port does not tell which program has
// it open, so the message says "in use by another program".
#include "platform/backends/device_holder.h"

namespace gm {

std::string device_holder(const std::string& /*path*/) { return ""; }

}  // namespace gm
