// The file services on a POSIX host: open(O_CREAT | O_EXCL), fsync(),
// rename().
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_store.h"

namespace gm {

std::FILE* HostFileStore::create_new(const std::string& path, OsError* error) {
  // O_EXCL also refuses a link at `path`, so nobody can point the new file
  // somewhere else; 0666 lets the umask decide the modes, as fopen() does.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *error = {"create " + path, errno, {}};
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    *error = {"create " + path, errno, {}};
    ::close(fd);
    ::unlink(path.c_str());
  }
  return file;
}

bool HostFileStore::sync(std::FILE* file, OsError* error) {
  if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
    *error = {"write", errno, {}};
    return false;
  }
  return true;
}

bool HostFileStore::replace(const std::string& from, const std::string& to, OsError* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    *error = {"rename " + from + " to " + to, errno, {}};
    return false;
  }
  return true;
}

bool HostFileStore::names_ignore_case() { return false; }

}  // namespace gm
