/*
 * Keeps files in a map by path and appends a line to effects_ for each attempted effect. Apart
 * from a create on a taken path, record() decides whether an effect succeeds, and entries_ changes
 * only after it returns true. The handles from create_new() and open_in_place() hold a path and a
 * reference to the store, not the entry itself, so the store must outlive them.
 */
#include "tests/support/fake_file_store.h"

#include <cerrno>

namespace gm {

class FakeFileStore::File final : public WritableFile {
 public:
  File(FakeFileStore& store, std::string path) : store_(store), path_(std::move(path)) {}

  bool write(std::string_view bytes, OsError* error) override {
    // Looked up afresh at each write, since the file may have been renamed or removed after
    // opening; the write then fails with ENOENT.
    auto entry = store_.entries_.find(path_);
    bool written = store_.record("write", "write " + path_ + " " + std::to_string(bytes.size()),
                                 "write", error, entry == store_.entries_.end());
    if (written) entry->second.content.append(bytes);
    return written;
  }
  bool sync(OsError* error) override {
    return store_.record("sync", "sync " + path_, "write", error, !store_.entries_.contains(path_));
  }
  bool close(OsError* error) override {
    // A repeated close records nothing and returns true, even when the first one failed.
    if (closed_) return true;
    closed_ = true;
    return store_.record("close", "close " + path_, "write", error);
  }

 private:
  FakeFileStore& store_;
  std::string path_;
  bool closed_ = false;
};

void FakeFileStore::put(const std::string& path, const std::string& content, FileKind kind) {
  entries_[path] = {kind, content};
}

std::optional<std::string> FakeFileStore::content(const std::string& path) const {
  auto entry = entries_.find(path);
  if (entry == entries_.end()) return std::nullopt;
  return entry->second.content;
}

std::vector<std::string> FakeFileStore::names() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

bool FakeFileStore::record(const std::string& effect, const std::string& line,
                           const std::string& context, OsError* error, bool missing) {
  auto planted = failures_.find(effect);
  // A planted failure wins over a missing file: after fail("write", ENOSPC), a write to an absent
  // path reports ENOSPC, not ENOENT.
  int error_number = planted != failures_.end() ? planted->second : missing ? ENOENT : 0;
  effects_.push_back(error_number == 0 ? line : line + " failed");
  // Written only on failure, so a successful effect leaves the caller's *error as it was.
  if (error_number != 0) *error = {context, error_number, {}};
  return error_number == 0;
}

FileKind FakeFileStore::kind_of(const std::string& path) {
  auto entry = entries_.find(path);
  return entry == entries_.end() ? FileKind::kMissing : entry->second.kind;
}

std::unique_ptr<WritableFile> FakeFileStore::create_new(const std::string& path, OsError* error) {
  // A taken path fails with EEXIST before record() is asked, so a planted "create" failure does
  // not show here.
  if (entries_.contains(path)) {
    effects_.push_back("create " + path + " failed");
    *error = {"create " + path, EEXIST, {}};
    return nullptr;
  }
  if (!record("create", "create " + path, "create " + path, error)) return nullptr;
  entries_[path] = {FileKind::kRegular, {}};
  return std::make_unique<File>(*this, path);
}

std::unique_ptr<WritableFile> FakeFileStore::open_in_place(const std::string& path,
                                                           OsError* error) {
  auto entry = entries_.find(path);
  if (!record("open", "open " + path, "open " + path, error, entry == entries_.end())) {
    return nullptr;
  }
  // Only a regular file is truncated; other kinds keep what they hold, and later writes append to
  // it.
  if (entry->second.kind == FileKind::kRegular) entry->second.content.clear();
  return std::make_unique<File>(*this, path);
}

bool FakeFileStore::sync_file(const std::string& path, OsError* error) {
  return record("sync", "sync " + path, "sync " + path, error, !entries_.contains(path));
}

bool FakeFileStore::replace(const std::string& from, const std::string& to, OsError* error) {
  auto entry = entries_.find(from);
  if (!record("rename", "rename " + from + " " + to, "rename " + from + " to " + to, error,
              entry == entries_.end())) {
    return false;
  }
  // Taken out before the erase, which invalidates `entry`; this order also keeps the content when
  // `from` and `to` are the same.
  Entry moved = std::move(entry->second);
  entries_.erase(entry);
  entries_[to] = std::move(moved);
  std::size_t slash = to.rfind('/');
  // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  // A failure planted here returns false with the rename already done: `to` holds the new content
  // and `from` is gone.
  return record("sync directory", "sync directory " + directory, "sync directory " + directory,
                error);
}

bool FakeFileStore::remove(const std::string& path, OsError* error) {
  if (!record("remove", "remove " + path, "remove " + path, error, !entries_.contains(path))) {
    return false;
  }
  entries_.erase(path);
  return true;
}

}  // namespace gm
