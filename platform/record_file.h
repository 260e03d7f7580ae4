// A file that only grows, one record at a time, for logs that must stay
// whole when the program is killed: each append() is one write to the
// file (its bytes land together or, after a kill, not at all), and sync()
// asks the OS to put what was written on the disk.
//
// Opened by open_record_file() (a host backend: record_file_posix.cc or
// record_file_win32.cc, where a write held up is not ended by an interrupt);
// tests use a fake that keeps the bytes.
//
// A file is held for its one writer: open_record_file() takes an exclusive
// lock on it (flock() on POSIX, a locked byte range far beyond the end on
// Windows, which leaves the file's bytes readable to others) and the lock
// lasts as long as the RecordFile. A second writer onto the same file is
// refused before it changes a byte. A device or a pipe given as the path
// (/dev/null, a terminal) is not held.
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
  // {"create PATH", errno}; EBUSY with the detail "in use by gmlog (pid
  // 5384)" (or "in use by another program" where the OS does not say)
  // for a file another writer holds; EEXIST for a kNew file that has bytes.
  std::optional<OsError> error;
};

enum class RecordFileMode {
  kNew,        // a new file, or one that exists and is empty; one with bytes is refused
  kOverwrite,  // a new file; one that exists is emptied once it is held
  kAppend,     // an existing file, written at its end
};

// Opens `path` for appending records, held for this writer alone.
RecordFileOpen open_record_file(const std::string& path, RecordFileMode mode);

// Standard output as a record file.
std::unique_ptr<RecordFile> standard_output_record_file();

}  // namespace gm
