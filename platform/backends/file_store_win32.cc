// The file services on Windows: _open(_O_CREAT | _O_EXCL), _write(),
// _commit(), MoveFileEx() with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH, which returns only once the move is on the disk
// (the directory sync of a POSIX host), _unlink().
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/file_store.h"

namespace gm {
namespace {

// Owns the descriptor it is given: close() reports a failure to the caller, while the destructor
// closes silently whatever is still open.
class Win32File final : public WritableFile {
 public:
  explicit Win32File(int fd) : fd_(fd) {}
  ~Win32File() override {
    if (fd_ >= 0) ::_close(fd_);
  }

  bool write(std::string_view bytes, OsError* error) override {
    while (!bytes.empty()) {
      // _write() returns an int, so a chunk stays within INT_MAX; 3 GiB goes out as 2147483647
      // bytes, then 1073741825.
      unsigned chunk = bytes.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(bytes.size());
      int n = ::_write(fd_, bytes.data(), chunk);
      // No progress with bytes still left counts as EIO; retrying on 0 could loop forever.
      if (n <= 0) return failed(n < 0 ? errno : EIO, error);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool sync(OsError* error) override { return ::_commit(fd_) == 0 || failed(errno, error); }

  bool close(OsError* error) override {
    if (fd_ < 0) return true;
    int fd = fd_;
    // Cleared before _close(), so that even after a failed close neither a second close() nor the
    // destructor touches a number that may have been reused.
    fd_ = -1;
    return ::_close(fd) == 0 || failed(errno, error);
  }

 private:
  // Returns false so that callers can write "succeeded || failed(...)"; errno is passed in as read
  // right after the call.
  static bool failed(int error_number, OsError* error) {
    *error = {"write", error_number, {}};
    return false;
  }

  int fd_;
};

}  // namespace

// Whatever makes _stat64() fail, not just an absent file, reads as kMissing.
FileKind HostFileStore::kind_of(const std::string& path) {
  struct _stat64 status;
  if (::_stat64(path.c_str(), &status) != 0) return FileKind::kMissing;
  if ((status.st_mode & _S_IFMT) == _S_IFREG) return FileKind::kRegular;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return FileKind::kDirectory;
  return FileKind::kOther;
}

std::unique_ptr<WritableFile> HostFileStore::create_new(const std::string& path, OsError* error) {
  // _O_EXCL makes an existing file an error, and _O_BINARY keeps "\n" from being written as
  // "\r\n".
  int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *error = {"create " + path, errno, {}};
    return nullptr;
  }
  return std::make_unique<Win32File>(fd);
}

std::unique_ptr<WritableFile> HostFileStore::open_in_place(const std::string& path,
                                                           OsError* error) {
  // Without _O_CREAT a missing file is an error; an existing one is emptied as soon as it is
  // opened.
  int fd = ::_open(path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    *error = {"open " + path, errno, {}};
    return nullptr;
  }
  return std::make_unique<Win32File>(fd);
}

bool HostFileStore::sync_file(const std::string& path, OsError* error) {
  int fd = ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  bool synced = fd >= 0 && ::_commit(fd) == 0;
  // Saved before _close(), which may overwrite errno.
  int error_number = errno;
  if (fd >= 0) ::_close(fd);
  if (!synced) *error = {"sync " + path, error_number, {}};
  return synced;
}

bool HostFileStore::replace(const std::string& from, const std::string& to, OsError* error) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Read before the strings are built, since other calls can change it. It is not an errno
    // value, so the number stays 0 and the system's text carries the reason.
    DWORD code = GetLastError();
    *error = {"rename " + from + " to " + to, 0,
              std::system_category().message(static_cast<int>(code))};
    return false;
  }
  return true;
}

bool HostFileStore::remove(const std::string& path, OsError* error) {
  if (::_unlink(path.c_str()) != 0) {
    *error = {"remove " + path, errno, {}};
    return false;
  }
  return true;
}

// Windows normally treats names differing only in case as the same file.
bool HostFileStore::names_ignore_case() { return true; }

}  // namespace gm
