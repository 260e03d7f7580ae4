#include "hosts/open_serial_line.h"

#include "hosts/host_clock.h"
#include "hosts/line_address.h"
#include "hosts/simulated_meter.h"
#include "platform/host_serial.h"

namespace gm {

LineOpenResult open_serial_line(const std::string& address, int com_index) {
  LineAddress line = parse_line_address(address);
  if (line.kind == LineAddress::Kind::kSimulatedMeter) {
    return open_simulated_line(line.path, host_clock());
  }
  return open_host_serial(line.path, com_index);
}

}  // namespace gm
