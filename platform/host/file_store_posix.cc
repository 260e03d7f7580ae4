// The file services on a POSIX host: open(O_CREAT | O_EXCL), fsync(),
// rename() and fsync() of the directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

namespace {

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is a change of its directory, which POSIX keeps in memory
// until the directory itself is synced.
bool sync_directory(const std::string& directory, OsError* error) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = {"sync directory " + directory, errno, {}};
    return false;
  }
  // EINVAL: a file system that cannot sync a directory (some network and
  // FUSE ones); there is nothing more this program can do for it.
  bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  if (!synced) *error = {"sync directory " + directory, errno, {}};
  ::close(fd);
  return synced;
}

}  // namespace

bool HostFileStore::replace(const std::string& from, const std::string& to, OsError* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    *error = {"rename " + from + " to " + to, errno, {}};
    return false;
  }
  return sync_directory(directory_of(to), error);
}

bool HostFileStore::names_ignore_case() { return false; }

}  // namespace gm
