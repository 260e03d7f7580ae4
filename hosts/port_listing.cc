#include "hosts/port_listing.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "hosts/default_device.h"
#include "hosts/line_address.h"

namespace gm {
namespace {

std::string quoted_if_needed(const std::string& value) {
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

std::string com_port_lines(int last_com_index) {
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
    } else {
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
  return serial_port_lines(find_serial_ports()) + com_port_lines(last_com_index);
}

}  // namespace gm
