// The three file services a writer needs so that a file appears whole or
// not at all: create a new file that did not exist, force what was
// written onto the storage device, and rename a file over another.
//
// A program writes to a new file beside its target, syncs it, closes it
// and renames it over the target (replace() syncs the directory after):
// a kill, a power cut or a full disk then leaves the target as it was,
// never half written.
//
// HostFileStore is the real one (a backend: POSIX or Win32); tests may use
// it directly, as they use a real temporary directory.
#pragma once

#include <cstdio>
#include <string>

#include "platform/os_error.h"

namespace gm {

class FileStore {
 public:
  virtual ~FileStore() = default;
  // Creates `path`, which must not exist (a link there counts as existing
  // and is not followed), with the modes a plain create gives (0666 less
  // the umask), open for binary writing. nullptr on failure, with *error
  // set (EEXIST when the name is taken).
  virtual std::FILE* create_new(const std::string& path, OsError* error) = 0;
  // Flushes `file`'s buffer and forces its data onto the storage device.
  // False on failure (a full disk may only show here), with *error set.
  virtual bool sync(std::FILE* file, OsError* error) = 0;
  // Renames `from` over `to`, replacing a file `to` in one step, and puts
  // the rename itself on the storage device (the directory that holds
  // `to` is synced), so that after a power cut `to` is the new file or
  // the old one. False on failure, with *error set: `from` is then left
  // as it was, unless the rename was made and only the directory's sync
  // failed (the context says "sync directory"): `to` is then the new
  // file but may not survive a power cut.
  virtual bool replace(const std::string& from, const std::string& to, OsError* error) = 0;
};

class HostFileStore final : public FileStore {
 public:
  std::FILE* create_new(const std::string& path, OsError* error) override;
  bool sync(std::FILE* file, OsError* error) override;
  bool replace(const std::string& from, const std::string& to, OsError* error) override;
  // Whether two names that differ only in letter case are one file on
  // this host (Windows: yes; POSIX: no).
  static bool names_ignore_case();
};

}  // namespace gm
