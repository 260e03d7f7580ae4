// The one place that knows every serial backend: a spec names a host
// device or the in-process simulated meter, and this opens it. Only the
// programs' main() functions reach it, through open_serial_line().
#include "meter/sim_line.h"
#include "platform/host_serial_posix.h"
#include "platform/line_open.h"
#include "platform/line_spec.h"

namespace gm {

LineOpenResult open_serial_line(const std::string& spec, int com_index) {
  LineSpec line = parse_line_spec(spec);
  if (line.kind == LineSpec::Kind::kSimulatedMeter) {
    return meter::open_sim_line(line.path, com_index);
  }
  return open_host_serial(line.path, com_index);
}

}  // namespace gm
