// The file services a writer needs so that a file appears whole or not
// at all, and the few it needs beside them: create a new file that did
// not exist, write and force what was written onto the storage device,
// rename a file over another, remove one, write a device in place.
//
// A program writes to a new file beside its target, syncs it, closes it
// and renames it over the target (replace() syncs the directory after):
// a kill, a power cut or a full disk then leaves the target as it was,
// never half written. A name that is a device or a FIFO (/dev/null, a
// terminal) has no file to replace and is written in place.
//
// A core is handed a FileStore and calls no file function of the host
// itself, so a fake store (tests/support/fake_file_store.h) sees every
// effect. HostFileStore is the real one (a backend: POSIX or Win32);
// tests may use it directly, as they use a real temporary directory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace gm {

// One file open for writing. Its destructor closes it if close() was not
// called, and ignores a failure there: call close() to learn of one.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `bytes` after what was written before (a write cut
  // short by the device is retried). False on failure, with *error set
  // (context "write"): a full disk, a device gone.
  virtual bool write(std::string_view bytes, OsError* error) = 0;
  // Forces what was written onto the storage device. False on failure
  // (a full disk may only show here), with *error set (context "write").
  virtual bool sync(OsError* error) = 0;
  // Closes the file; a second call does nothing and returns true. False
  // when the close fails (a network file system may report a lost write
  // only here), with *error set (context "write").
  virtual bool close(OsError* error) = 0;
};

// What a name is, its links followed.
enum class FileKind {
  kMissing,    // nothing there (or the name cannot be looked at)
  kRegular,    // a plain file
  kDirectory,  // a directory
  kOther,      // a device, a FIFO, a socket: nothing to replace
};

class FileStore {
 public:
  virtual ~FileStore() = default;
  // What `path` is, links followed; kMissing when it cannot be told.
  virtual FileKind kind_of(const std::string& path) = 0;
  // Creates `path`, which must not exist (a link there counts as existing
  // and is not followed), with the modes a plain create gives (0666 less
  // the umask). nullptr on failure, with *error set (context "create
  // PATH"; EEXIST when the name is taken).
  virtual std::unique_ptr<WritableFile> create_new(const std::string& path, OsError* error) = 0;
  // Opens the existing `path` for writing, emptied, without creating it:
  // for a device or a FIFO, or a file of this program's own. An open of a
  // FIFO waits for its reader; a signal ends the wait with EINTR. nullptr
  // on failure, with *error set (context "open PATH"; ENOENT when there
  // is nothing there).
  virtual std::unique_ptr<WritableFile> open_in_place(const std::string& path, OsError* error) = 0;
  // Forces the data of the existing file `path` onto the storage device:
  // for a file another program wrote (gnuplot's images). False on
  // failure, with *error set (context "sync PATH").
  virtual bool sync_file(const std::string& path, OsError* error) = 0;
  // Renames `from` over `to`, replacing a file `to` in one step, and puts
  // the rename itself on the storage device (the directory that holds
  // `to` is synced), so that after a power cut `to` is the new file or
  // the old one. False on failure, with *error set: `from` is then left
  // as it was, unless the rename was made and only the directory's sync
  // failed (the context says "sync directory"): `to` is then the new
  // file but may not survive a power cut.
  virtual bool replace(const std::string& from, const std::string& to, OsError* error) = 0;
  // Removes the file `path` (not a directory). False on failure, with
  // *error set (context "remove PATH"; ENOENT when it was not there).
  virtual bool remove(const std::string& path, OsError* error) = 0;
};

class HostFileStore final : public FileStore {
 public:
  FileKind kind_of(const std::string& path) override;
  std::unique_ptr<WritableFile> create_new(const std::string& path, OsError* error) override;
  std::unique_ptr<WritableFile> open_in_place(const std::string& path, OsError* error) override;
  bool sync_file(const std::string& path, OsError* error) override;
  bool replace(const std::string& from, const std::string& to, OsError* error) override;
  bool remove(const std::string& path, OsError* error) override;
  // Whether two names that differ only in letter case are one file on
  // this host (Windows: yes; POSIX: no).
  static bool names_ignore_case();
};

}  // namespace gm
