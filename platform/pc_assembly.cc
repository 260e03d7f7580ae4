// The one place that knows every serial backend: an address names a host
// device or the in-process simulated meter, and this opens it. Only the
// programs' main() functions reach it, through open_serial_line().
#include "meter/sim_line.h"
#include "platform/host_serial.h"
#include "platform/line_address.h"
#include "platform/line_open.h"

namespace gm {

LineOpenResult open_serial_line(const std::string& address, int com_index) {
  LineAddress line = parse_line_address(address);
  if (line.kind == LineAddress::Kind::kSimulatedMeter) {
    return meter::open_sim_line(line.path, com_index);
  }
  return open_host_serial(line.path, com_index);
}

}  // namespace gm
