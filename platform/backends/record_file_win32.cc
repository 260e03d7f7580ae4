// The record file on Windows: the C runtime's _open(_O_APPEND | _O_BINARY),
// _write(), _commit() and _chsize_s(), and LockFileEx() on its handle.
// Records are written in binary, on standard output too, so that a log
// has the same bytes as on Linux.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/record_file.h"

namespace gm {
namespace {

bool is_regular_file(int fd) {
  struct _stat64 st {};
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

class DescriptorFile : public RecordFile {
 public:
  DescriptorFile(int fd, std::string name, bool owned)
      : fd_(fd), name_(std::move(name)), owned_(owned) {}
  ~DescriptorFile() override {
    if (owned_) _close(fd_);
  }

  std::optional<OsError> append(std::string_view bytes) override {
    std::size_t written = 0;
    while (!bytes.empty()) {
      // _write() takes at most UINT_MAX bytes; a record is far smaller.
      int n = _write(fd_, bytes.data(), static_cast<unsigned>(bytes.size()));
      if (n < 0) {
        int error = errno;
        cut_back(written);
        return OsError{"write " + name_, error, {}};
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
      written += static_cast<std::size_t>(n);
    }
    return std::nullopt;
  }

  std::optional<OsError> sync() override {
    if (!is_regular_file(fd_)) return std::nullopt;
    if (_commit(fd_) != 0) return OsError{"write " + name_, errno, {}};
    return std::nullopt;
  }

  std::string name() const override { return name_; }

  std::optional<std::uint64_t> end_offset() const override {
    if (!is_regular_file(fd_)) return std::nullopt;
    long long size = _filelengthi64(fd_);
    if (size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size);
  }

 private:
  // A disk that filled in the middle of a record took part of it: a file
  // gives the part back, so it ends with its last whole record.
  void cut_back(std::size_t written) {
    if (written == 0 || !is_regular_file(fd_)) return;
    long long size = _filelengthi64(fd_);
    if (size < static_cast<long long>(written)) return;
    _chsize_s(fd_, size - static_cast<long long>(written));
  }

  int fd_;
  std::string name_;
  bool owned_;
};

// Windows locks are mandatory: a lock on the file's bytes would keep
// readers (gmlog stats on a live log) out. The byte locked lies far beyond
// any end a log reaches, so that only another writer's lock meets it.
constexpr DWORD kLockedByteHigh = 0x7FFFFFFF;
constexpr DWORD kLockedByteLow = 0xFFFFFFFE;

bool hold(int fd) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED at{};
  at.Offset = kLockedByteLow;
  at.OffsetHigh = kLockedByteHigh;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

RecordFileOpen open_record_file(const std::string& path, RecordFileMode mode) {
  std::string context = (mode == RecordFileMode::kAppend ? "open " : "create ") + path;
  RecordFileOpen result;
  int flags = _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT |
              (mode == RecordFileMode::kAppend ? 0 : _O_CREAT);
  int fd = _open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    result.error = OsError{context, errno, {}};
    return result;
  }
  // Held before a byte is changed: a second run must not empty the file
  // the first is writing. The lock ends with the handle.
  if (is_regular_file(fd) && !hold(fd)) {
    _close(fd);
    result.error = OsError{context, EBUSY, "in use by another program"};
    return result;
  }
  if (mode == RecordFileMode::kNew && is_regular_file(fd) && _filelengthi64(fd) > 0) {
    _close(fd);
    result.error = OsError{context, EEXIST, {}};
    return result;
  }
  if (mode == RecordFileMode::kOverwrite && is_regular_file(fd) && _chsize_s(fd, 0) != 0) {
    int error = errno;
    _close(fd);
    result.error = OsError{context, error, {}};
    return result;
  }
  result.file = std::make_unique<DescriptorFile>(fd, path, true);
  return result;
}

std::unique_ptr<RecordFile> standard_output_record_file() {
  std::fflush(stdout);
  _setmode(1, _O_BINARY);
  return std::make_unique<DescriptorFile>(1, "standard output", false);
}

}  // namespace gm
