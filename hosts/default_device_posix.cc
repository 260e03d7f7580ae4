#include "hosts/default_device.h"

namespace gm {

std::string com_default_device(int com_index) { return "/dev/ttyS" + std::to_string(com_index); }

}  // namespace gm
