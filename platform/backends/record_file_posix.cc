#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backends/device_holder.h"
#include "platform/interrupts.h"
#include "platform/record_file.h"

namespace gm {
namespace {

class DescriptorFile : public RecordFile {
 public:
  DescriptorFile(int fd, std::string name, bool owned)
      : fd_(fd), name_(std::move(name)), owned_(owned) {}
  ~DescriptorFile() override {
    if (owned_) close(fd_);
  }

  std::optional<OsError> append(std::string_view bytes) override {
    // One write() for the record; a regular file takes it whole. A pipe
    // or terminal may take less, and the rest follows at once.
    std::size_t written = 0;
    while (!bytes.empty()) {
      ssize_t n = write(fd_, bytes.data(), bytes.size());
      // A reader that stopped reading would hold the write for ever: an
      // interrupt ends it, and the program ends as the signal says.
      if (n < 0 && errno == EINTR && pending_interrupt() == 0) continue;
      if (n < 0 && errno == EAGAIN) {
        usleep(1000);
        continue;
      }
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
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (fsync(fd_) != 0 && errno != EINVAL) return OsError{"write " + name_, errno, {}};
    return std::nullopt;
  }

  std::string name() const override { return name_; }

  std::optional<std::uint64_t> end_offset() const override {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

 private:
  // A disk that filled in the middle of a record took part of it: a file
  // gives the part back, so it ends with its last whole record.
  void cut_back(std::size_t written) {
    struct stat st {};
    if (written == 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (ftruncate(fd_, st.st_size - static_cast<off_t>(written)) != 0) return;
  }

  int fd_;
  std::string name_;
  bool owned_;
};

}  // namespace

RecordFileOpen open_record_file(const std::string& path, RecordFileMode mode) {
  std::string context = (mode == RecordFileMode::kAppend ? "open " : "create ") + path;
  RecordFileOpen result;
  int flags = O_WRONLY | O_CLOEXEC | O_APPEND | (mode == RecordFileMode::kAppend ? 0 : O_CREAT);
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    result.error = OsError{context, errno, {}};
    return result;
  }
  // Held before a byte is changed: a second run must not empty the file
  // the first is writing. A device or a pipe (/dev/null, a terminal) is no
  // log of its own and stays open to all; a file system without locks
  // (ENOLCK) is written unheld, as it was before locks.
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
    int error = errno;
    close(fd);
    result.error = OsError{context, error == EWOULDBLOCK ? EBUSY : error, {}};
    if (error == EWOULDBLOCK) {
      std::string holder = device_holder(path);
      result.error->detail = holder.empty() ? "in use by another program" : "in use by " + holder;
    }
    return result;
  }
  // Its size once held: a run that ended a moment ago may have written it.
  if (mode == RecordFileMode::kNew && regular && fstat(fd, &st) == 0 && st.st_size > 0) {
    close(fd);
    result.error = OsError{context, EEXIST, {}};
    return result;
  }
  if (mode == RecordFileMode::kOverwrite && regular && ftruncate(fd, 0) != 0) {
    int error = errno;
    close(fd);
    result.error = OsError{context, error, {}};
    return result;
  }
  result.file = std::make_unique<DescriptorFile>(fd, path, true);
  return result;
}

std::unique_ptr<RecordFile> standard_output_record_file() {
  return std::make_unique<DescriptorFile>(STDOUT_FILENO, "standard output", false);
}

}  // namespace gm
