#include "hosts/port_listing.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "hosts/default_device.h"
#include "hosts/line_address.h"

namespace gm {
namespace {

std::string quoted_if_needed(const std::string& value) {
  // An empty value would come out as a pair of quotes, but add_field() drops it before this. The
  // value 5" x becomes "5\" x".
  if (!value.empty() && value.find_first_of(" \t\"\\") == std::string::npos) return value;
  std::string text = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

void add_field(std::string& line, const char* name, const std::string& value) {
  if (value.empty()) return;
  line += ' ';
  line += name;
  line += '=';
  line += quoted_if_needed(value);
}

// A device name without the "\\.\" that Windows takes before COM10 and above.
std::string without_device_prefix(const std::string& name) {
  return name.rfind("\\\\.\\", 0) == 0 ? name.substr(4) : name;
}

// Whether the host's own list has the device `address` names: a Windows
// COM port is no file, so only the list can tell that it is there.
bool listed(const std::string& address, const std::vector<SerialPortInfo>& ports) {
  const std::string name = without_device_prefix(address);
  for (const SerialPortInfo& port : ports) {
    if (without_device_prefix(port.device) == name || (!port.by_id.empty() && port.by_id == name)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string serial_port_lines(const std::vector<SerialPortInfo>& ports) {
  if (ports.empty()) return std::string(kNoSerialPortsFound) + "\n";
  std::string text;
  for (const SerialPortInfo& port : ports) {
    std::string line = port.device;
    add_field(line, "by-id", port.by_id);
    add_field(line, "usb", port.usb_id);
    add_field(line, "serial", port.serial);
    add_field(line, "driver", port.driver);
    add_field(line, "description", port.description);
    text += line + "\n";
  }
  return text;
}

std::string com_port_lines(int last_com_index, const std::vector<SerialPortInfo>& ports) {
  namespace fs = std::filesystem;
  std::string text;
  for (int com = 0; com <= last_com_index; ++com) {
    std::string variable = com_environment_name(com);
    const char* set = std::getenv(variable.c_str());
    bool from_environment = set != nullptr && *set != '\0';
    std::string address = from_environment ? set : com_default_device(com);
    std::string line = com_name(com) + " = " + address + " (" +
                       (from_environment ? variable : "default; set " + variable + " to change") +
                       ")";
    LineAddress parsed = parse_line_address(address);
    if (parsed.kind == LineAddress::Kind::kSimulatedMeter) {
      line += ": the simulated meter";
    } else if (!listed(parsed.path, ports)) {
      std::error_code error;
      fs::path target = fs::canonical(parsed.path, error);
      if (error) {
        line += ": not present";
      } else if (target != fs::path(parsed.path)) {
        line += " -> " + target.string();
      }
    }
    text += line + "\n";
  }
  return text;
}

std::string list_ports_text(int last_com_index) {
  std::vector<SerialPortInfo> ports = find_serial_ports();
  return serial_port_lines(ports) + com_port_lines(last_com_index, ports);
}

}  // namespace gm
