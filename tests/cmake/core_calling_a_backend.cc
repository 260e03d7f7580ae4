// A program core that breaks the layering: it opens a host serial device
// itself instead of being handed a line by main().
#include "platform/backends/host_serial_posix.h"

namespace gm {

LineOpenResult open_com1_directly() { return open_host_serial("/dev/ttyS0", 0); }

}  // namespace gm
