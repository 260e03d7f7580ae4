#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/serial_ports.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without its line end; "" when absent.
std::string attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The name a sysfs link such as `driver` or `subsystem` points at.
std::string link_name(const fs::path& link) {
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.filename().string();
}

// Newer kernels put a "serial-base" controller and port between a UART's
// tty and the device that has it (a PNP, PCI or platform device); the
// driver people know ("serial", "8250_pci") is that device's.
fs::path hardware_device(fs::path device) {
  while (link_name(device / "subsystem") == "serial-base" && device.has_parent_path()) {
    device = device.parent_path();
  }
  return device;
}

// The USB device a tty sits on: the nearest directory above it with a
// USB vendor id, no further up than `sys_root`.
fs::path usb_device(const fs::path& device, const fs::path& sys_root) {
  for (fs::path at = device; at.has_relative_path() && at != sys_root; at = at.parent_path()) {
    std::error_code error;
    if (fs::exists(at / "idVendor", error)) return at;
    if (at.parent_path() == at) break;
  }
  return {};
}

// by-id names by the tty they lead to. udev's links are relative
// ("../../ttyUSB0"): the name at their end is the tty's.
std::map<std::string, std::string> by_id_names(const fs::path& dev_root) {
  std::map<std::string, std::string> names;
  std::error_code error;
  fs::path directory = dev_root / "serial" / "by-id";
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    std::string tty = link_name(entry.path());
    // Two names for one tty: keep the first in name order, as ls lists them.
    if (!tty.empty() && (names.count(tty) == 0 || entry.path().string() < names[tty])) {
      names[tty] = entry.path().string();
    }
  }
  return names;
}

// "ttyS2" before "ttyS10": runs of digits compare by their value.
bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) &&
        std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t i_end = a.find_first_not_of("0123456789", i);
      std::size_t j_end = b.find_first_not_of("0123456789", j);
      std::string x = a.substr(i, i_end - i), y = b.substr(j, j_end - j);
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = i_end == std::string::npos ? a.size() : i_end;
      j = j_end == std::string::npos ? b.size() : j_end;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<SerialPortInfo> find_serial_ports(const std::string& sys_root,
                                              const std::string& dev_root) {
  std::vector<SerialPortInfo> ports;
  std::map<std::string, std::string> by_id = by_id_names(dev_root);
  std::error_code error;
  const fs::path root = fs::weakly_canonical(sys_root, error);
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "class" / "tty", error)) {
    std::string name = entry.path().filename().string();
    std::error_code no_device;
    fs::path device = fs::canonical(entry.path() / "device", no_device);
    if (no_device) continue;  // a virtual terminal: no hardware behind it
    fs::path hardware = hardware_device(device);
    if (hardware.filename() == "serial8250") continue;  // a reserved legacy port, no UART
    SerialPortInfo port;
    port.device = (fs::path(dev_root) / name).string();
    if (auto it = by_id.find(name); it != by_id.end()) port.by_id = it->second;
    port.driver = link_name(hardware / "driver");
    if (fs::path usb = usb_device(device, root); !usb.empty()) {
      port.usb_id = attribute(usb / "idVendor") + ":" + attribute(usb / "idProduct");
      port.serial = attribute(usb / "serial");
      std::string maker = attribute(usb / "manufacturer");
      std::string product = attribute(usb / "product");
      port.description = maker.empty() || product.empty() ? maker + product : maker + " " + product;
    }
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return natural_less(a.device, b.device);
  });
  return ports;
}

const char kNoSerialPortsFound[] = "no serial devices found (none in /sys/class/tty has a device)";

}  // namespace gm
