#include "hosts/com_port_problems.h"

#include "hosts/default_device.h"
#include "hosts/device_advice.h"
#include "platform/com_port_names.h"

namespace gm {

std::vector<std::string> com_port_problems(const PcComPorts& ports,
                                           const std::string& other_choice) {
  std::vector<std::string> lines;
  for (int i = 0; i < static_cast<int>(kComBasePorts.size()); ++i) {
    const LineOpenResult* result = ports.tried(i);
    if (result == nullptr) continue;
    if (result->error) {
      lines.push_back(
          "cannot " + describe(*result->error) +
          open_advice(result->error->error_number,
                      other_choice.empty() ? "set " + com_environment_name(i) : other_choice));
    }
    if (result->line) {
      if (auto lost = result->line->lost()) {
        lines.push_back("lost " + result->line->name() + " (" + com_name(i) +
                        "): " + reason(*lost) + "; check the cable and the meter, then run again");
      }
    }
  }
  return lines;
}

}  // namespace gm
