// Who holds a device open, from Linux's /proc: its lock table and the
// processes' descriptors.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/backends/device_holder.h"

namespace gm {
namespace {

// "caldump (pid 4242)", or "pid 4242" when its name cannot be read.
std::string process_text(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "pid " + std::to_string(pid) : name + " (pid " + std::to_string(pid) + ")";
}

// The process holding a lock on the file with this device and inode.
long lock_holder(const struct stat& device) {
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(device.st_dev), minor(device.st_dev),
                static_cast<unsigned long>(device.st_ino));
  std::ifstream locks("/proc/locks");
  // "1: FLOCK  ADVISORY  WRITE 4242 00:19:6 0 EOF"; a waiter has "->" after the number.
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string word, previous;
    while (words >> word) {
      if (word == wanted) {
        long pid = std::strtol(previous.c_str(), nullptr, 10);
        if (pid > 0) return pid;
      }
      previous = word;
    }
  }
  return 0;
}

// A process with the device open, among those whose descriptors we may see.
long opener(const struct stat& device) {
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return 0;
  long found = 0;
  while (dirent* entry = readdir(processes)) {
    long pid = std::strtol(entry->d_name, nullptr, 10);
    if (pid <= 0) continue;
    std::string fds = "/proc/" + std::string(entry->d_name) + "/fd";
    DIR* descriptors = opendir(fds.c_str());
    if (descriptors == nullptr) continue;
    while (dirent* fd = readdir(descriptors)) {
      struct stat open_file {};
      if (fd->d_name[0] != '.' && stat((fds + "/" + fd->d_name).c_str(), &open_file) == 0 &&
          open_file.st_rdev == device.st_rdev && open_file.st_ino == device.st_ino &&
          open_file.st_dev == device.st_dev) {
        found = pid;
        break;
      }
    }
    closedir(descriptors);
    if (found != 0) break;
  }
  closedir(processes);
  return found;
}

}  // namespace

std::string device_holder(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return "";
  long pid = lock_holder(device);
  if (pid == 0) pid = opener(device);
  return pid == 0 ? "" : process_text(pid);
}

}  // namespace gm
