// The file services on a POSIX host: open(O_CREAT | O_EXCL), write(),
// fsync(), rename() and fsync() of the directory, unlink().
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_store.h"

namespace gm {
namespace {

class PosixFile final : public WritableFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool write(std::string_view bytes, OsError* error) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed(n < 0 ? errno : EIO, error);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool sync(OsError* error) override { return ::fsync(fd_) == 0 || failed(errno, error); }

  bool close(OsError* error) override {
    if (fd_ < 0) return true;
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || failed(errno, error);
  }

 private:
  static bool failed(int error_number, OsError* error) {
    *error = {"write", error_number, {}};
    return false;
  }

  int fd_;
};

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

FileKind HostFileStore::kind_of(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return FileKind::kMissing;
  if (S_ISREG(status.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(status.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

std::unique_ptr<WritableFile> HostFileStore::create_new(const std::string& path, OsError* error) {
  // O_EXCL also refuses a link at `path`, so nobody can point the new file
  // somewhere else; 0666 lets the umask decide the modes, as fopen() does.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *error = {"create " + path, errno, {}};
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<WritableFile> HostFileStore::open_in_place(const std::string& path,
                                                           OsError* error) {
  // O_NOCTTY: a terminal written to must not become this program's own.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = {"open " + path, errno, {}};
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

bool HostFileStore::sync_file(const std::string& path, OsError* error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = {"sync " + path, errno, {}};
    return false;
  }
  bool synced = ::fsync(fd) == 0;
  int error_number = errno;
  if (::close(fd) != 0 && synced) {
    synced = false;
    error_number = errno;
  }
  if (!synced) *error = {"sync " + path, error_number, {}};
  return synced;
}

bool HostFileStore::replace(const std::string& from, const std::string& to, OsError* error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    *error = {"rename " + from + " to " + to, errno, {}};
    return false;
  }
  return sync_directory(directory_of(to), error);
}

bool HostFileStore::remove(const std::string& path, OsError* error) {
  if (::unlink(path.c_str()) != 0) {
    *error = {"remove " + path, errno, {}};
    return false;
  }
  return true;
}

bool HostFileStore::names_ignore_case() { return false; }

}  // namespace gm
