// find_serial_ports() on Windows: the COM ports Windows lists under
// HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM, each with the
// kernel device behind it ("\\Device\\VCP0" for a USB adapter's driver)
// as its driver. The roots name Linux trees and are not used here.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/serial_ports.h"

namespace gm {
namespace {

// COM2 before COM10.
bool by_number(const SerialPortInfo& a, const SerialPortInfo& b) {
  auto number = [](const std::string& name) {
    std::size_t digits = name.find_first_of("0123456789");
    return digits == std::string::npos ? 0L : std::strtol(name.c_str() + digits, nullptr, 10);
  };
  if (number(a.device) != number(b.device)) return number(a.device) < number(b.device);
  return a.device < b.device;
}

}  // namespace

std::vector<SerialPortInfo> find_serial_ports(const std::string& /*sys_root*/,
                                              const std::string& /*dev_root*/) {
  std::vector<SerialPortInfo> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD name_size = sizeof name;
    BYTE data[256];
    DWORD data_size = sizeof data - 1;
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, data, &data_size) !=
        ERROR_SUCCESS) {
      break;
    }
    if (type != REG_SZ) continue;
    data[data_size] = 0;
    SerialPortInfo port;
    port.device = reinterpret_cast<const char*>(data);
    while (!port.device.empty() && port.device.back() == '\0') port.device.pop_back();
    port.driver = std::string(name, name_size);
    if (!port.device.empty()) ports.push_back(port);
  }
  RegCloseKey(key);
  std::sort(ports.begin(), ports.end(), by_number);
  return ports;
}

const char kNoSerialPortsFound[] =
    "no serial devices found (none listed in HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM)";

}  // namespace gm
