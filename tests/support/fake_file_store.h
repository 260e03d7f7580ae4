// A FileStore held in memory that records every effect a program has on
// it, in order, as one line each:
//
//   "create PATH"          create_new() made PATH
//   "open PATH"            open_in_place() opened PATH
//   "write PATH N"         N bytes written to PATH
//   "sync PATH"            a file's data forced onto the disk (sync(), sync_file())
//   "close PATH"
//   "rename FROM TO"       the rename of replace()
//   "sync directory DIR"   the directory sync that ends replace()
//   "remove PATH"
//
// A failure is planted by the name of an effect (fail("write", ENOSPC)):
// from then on every effect of that name fails with that errno and is
// still recorded, with " failed" after it, as a full disk stays full. An
// effect on a file that is not there fails with ENOENT, as the host's
// would. Files are put in place with put(); a device (kOther) keeps
// everything written to it, as a terminal shows it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_store.h"

namespace gm {

class FakeFileStore final : public FileStore {
 public:
  // Every effect so far, in order.
  const std::vector<std::string>& effects() const { return effects_; }
  // Puts a file (or a device, a directory) at `path` with `content`.
  void put(const std::string& path, const std::string& content, FileKind kind = FileKind::kRegular);
  // The bytes at `path`; nullopt when nothing is there.
  std::optional<std::string> content(const std::string& path) const;
  // Every name the store holds, in order.
  std::vector<std::string> names() const;
  // From now on, every effect named `effect` fails with `error_number`.
  void fail(const std::string& effect, int error_number) { failures_[effect] = error_number; }

  FileKind kind_of(const std::string& path) override;
  std::unique_ptr<WritableFile> create_new(const std::string& path, OsError* error) override;
  std::unique_ptr<WritableFile> open_in_place(const std::string& path, OsError* error) override;
  bool sync_file(const std::string& path, OsError* error) override;
  bool replace(const std::string& from, const std::string& to, OsError* error) override;
  bool remove(const std::string& path, OsError* error) override;

 private:
  class File;
  struct Entry {
    FileKind kind;
    std::string content;
  };

  // Records `line` as an effect named `effect`; false (with *error) when
  // a failure is planted for it or `missing` says its file is gone.
  bool record(const std::string& effect, const std::string& line, const std::string& context,
              OsError* error, bool missing = false);

  std::map<std::string, Entry> entries_;
  std::map<std::string, int> failures_;
  std::vector<std::string> effects_;
};

}  // namespace gm
