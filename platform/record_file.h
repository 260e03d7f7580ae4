// A file that only grows, one record at a time, for logs that must stay
// whole when the program is killed: each append() is one write to the
// file (its bytes land together or, after a kill, not at all), and sync()
// asks the OS to put what was written on the disk.
//
// Opened by open_record_file() (a host backend: record_file_posix.cc or
// record_file_win32.cc, where a write held up is not ended by an interrupt);
// tests use a fake that keeps the bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace gm {

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Writes all of `bytes` at the end of the file. A failure (a full disk,
  // a reader that closed the pipe: EPIPE) comes back with the OS error;
  // what was appended before stays, and a file gives back the part of the
  // record it took, so that it ends with its last whole record. A write held up (a pipe nobody
  // reads) ends with EINTR once an interrupt is pending (interrupts.h).
  virtual std::optional<OsError> append(std::string_view bytes) = 0;
  // Puts what was appended on the disk (fsync); nothing for a pipe or a
  // terminal, which cannot keep it.
  virtual std::optional<OsError> sync() = 0;
  // The path, or "standard output".
  virtual std::string name() const = 0;
  // Where the next append() lands in a regular file (its size); nullopt
  // for a pipe or a terminal.
  virtual std::optional<std::uint64_t> end_offset() const { return std::nullopt; }
};

struct RecordFileOpen {
  std::unique_ptr<RecordFile> file;  // null when it could not be opened
  std::optional<OsError> error;      // {"create PATH", errno}
};

enum class RecordFileMode {
  kCreate,  // a new file; one that exists is truncated
  kAppend,  // an existing file, written at its end
};

// Opens `path` for appending records.
RecordFileOpen open_record_file(const std::string& path, RecordFileMode mode);

// Standard output as a record file.
std::unique_ptr<RecordFile> standard_output_record_file();

}  // namespace gm
