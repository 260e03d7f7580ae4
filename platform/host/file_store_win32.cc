// The file services on Windows: _open(_O_CREAT | _O_EXCL), _commit(),
// MoveFileEx() with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH,
// which returns only once the move is on the disk (the directory sync
// of a POSIX host).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "platform/file_store.h"

namespace gm {

std::FILE* HostFileStore::create_new(const std::string& path, OsError* error) {
  int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    *error = {"create " + path, errno, {}};
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) {
    *error = {"create " + path, errno, {}};
    ::_close(fd);
    ::_unlink(path.c_str());
  }
  return file;
}

bool HostFileStore::sync(std::FILE* file, OsError* error) {
  if (std::fflush(file) != 0 || ::_commit(::_fileno(file)) != 0) {
    *error = {"write", errno, {}};
    return false;
  }
  return true;
}

bool HostFileStore::replace(const std::string& from, const std::string& to, OsError* error) {
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = GetLastError();
    *error = {"rename " + from + " to " + to, 0,
              std::system_category().message(static_cast<int>(code))};
    return false;
  }
  return true;
}

bool HostFileStore::names_ignore_case() { return true; }

}  // namespace gm
