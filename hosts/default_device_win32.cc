#include "hosts/default_device.h"

namespace gm {

// Windows' own names: COM1 to COM4.
std::string com_default_device(int com_index) { return com_name(com_index); }

}  // namespace gm
