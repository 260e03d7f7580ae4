#include "hosts/open_serial_line.h"

#include "hosts/line_address.h"
#include "meter/sim_line.h"
#include "platform/host_serial.h"

namespace gm {

LineOpenResult open_serial_line(const std::string& address, int com_index) {
  LineAddress line = parse_line_address(address);
  if (line.kind == LineAddress::Kind::kSimulatedMeter) {
    return meter::open_sim_line(line.path, com_index);
  }
  return open_host_serial(line.path, com_index);
}

}  // namespace gm
