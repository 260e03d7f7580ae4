#include "gmreport/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gm::gmreport {
namespace {

std::string os_error() { return std::strerror(errno); }

Failure cannot_create(const std::string& path, const std::string& error) {
  return {kExitCantCreate, "cannot create " + path + ": " + error};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && synced) return false;
  errno = error;
  return synced;
}

// EINVAL: a file system that cannot sync a directory (some network and
// FUSE ones); nothing more can be done there.
bool sync_directory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

mode_t creation_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> temporary_beside(const std::string& path, std::string* error) {
  std::string name = directory_of(path) + "/." + base_name(path) + ".XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = os_error();
    return std::nullopt;
  }
  ::close(fd);
  return name;
}

std::optional<Failure> move_into_place(const std::string& from, const std::string& to) {
  // The data on the disk before the rename makes it the file, whoever
  // wrote it (gnuplot writes the images).
  if (!sync_file(from) || ::chmod(from.c_str(), creation_mode()) != 0 ||
      ::rename(from.c_str(), to.c_str()) != 0) {
    std::string error = os_error();
    ::unlink(from.c_str());
    return cannot_create(to, error);
  }
  // The rename on the disk too: it is a change of the directory.
  if (!sync_directory(directory_of(to))) {
    return Failure{kExitIoError, "cannot write " + to + ": " + os_error() +
                                     " (syncing its directory); it may not survive a power cut"};
  }
  return std::nullopt;
}

std::optional<Failure> write_output_file(const std::string& path, std::string_view bytes) {
  if (path == "-") return write_standard_output(bytes);
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return cannot_create(path, std::strerror(EISDIR));
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return cannot_create(path, os_error());
    bool written = write_all(fd, bytes);
    std::string error = os_error();
    if (::close(fd) != 0 && written) {
      written = false;
      error = os_error();
    }
    if (!written) return Failure{kExitIoError, "cannot write " + path + ": " + error};
    return std::nullopt;
  }
  std::string error;
  std::optional<std::string> temporary = temporary_beside(path, &error);
  if (!temporary) return cannot_create(path, error);
  int fd = ::open(temporary->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool written = fd >= 0 && write_all(fd, bytes);
  if (!written) error = os_error();
  // (move_into_place syncs it before the rename.)
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    error = os_error();
  }
  if (!written) {
    ::unlink(temporary->c_str());
    return cannot_create(path, error);
  }
  return move_into_place(*temporary, path);
}

std::optional<Failure> write_standard_output(std::string_view bytes) {
  std::fflush(stdout);
  if (!write_all(STDOUT_FILENO, bytes)) {
    return Failure{kExitIoError, "cannot write standard output: " + os_error()};
  }
  return std::nullopt;
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace gm::gmreport
