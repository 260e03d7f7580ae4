/*
 * Delivers results to standard output, in place to a device or FIFO, or to a plain file by way of
 * a new file beside it. The plain file route is create, write, sync, close, rename, and the order
 * matters: the rename must come last. For results another program writes, temporary_beside makes
 * the empty file first and move_into_place later syncs and renames it. Both routes end in
 * replace().
 */
#include "gmreport/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/temporary_file.h"

namespace gm::gmreport {
namespace {

Failure cannot_create(const std::string& path, const OsError& error) {
  return {kExitCantCreate, "cannot create " + path + ": " + reason(error)};
}

Failure cannot_write(const std::string& path, const OsError& error) {
  return {kExitIoError, "cannot write " + path + ": " + reason(error)};
}

// All of `bytes` to an open file, then closed; the first failure in *error.
bool write_and_close(WritableFile& file, std::string_view bytes, bool sync, OsError* error) {
  // The sync is tried only after a good write. Callers writing in place pass false, since a FIFO,
  // for one, cannot be synced.
  bool written = file.write(bytes, error) && (!sync || file.sync(error));
  OsError close_error;
  // The file is closed whatever happened before, and a write error may show only here. The close
  // error is reported only when the earlier steps went well, so the first failure is the one told.
  if (!file.close(&close_error) && written) {
    *error = close_error;
    written = false;
  }
  return written;
}

// The rename of a synced `from` over `to`; `from` removed when it fails.
std::optional<Failure> replace(FileStore& files, const std::string& from, const std::string& to) {
  OsError error;
  if (files.replace(from, to, &error)) return std::nullopt;
  // The rename was made and only its directory could not be synced.
  if (error.context.starts_with("sync directory")) {
    // `from` is already gone under its old name here, so there is nothing to remove.
    return Failure{kExitIoError, "cannot write " + to + ": " + reason(error) +
                                     " (syncing its directory); it may not survive a power cut"};
  }
  // A separate error keeps the removal from overwriting the rename's error, which is the one to
  // report.
  OsError ignored;
  files.remove(from, &ignored);
  return cannot_create(to, error);
}

std::optional<Failure> write_in_place(FileStore& files, const std::string& path,
                                      std::string_view bytes) {
  OsError error;
  std::unique_ptr<WritableFile> file = files.open_in_place(path, &error);
  if (file == nullptr) return cannot_create(path, error);
  if (!write_and_close(*file, bytes, false, &error)) return cannot_write(path, error);
  return std::nullopt;
}

}  // namespace

// The file is created and closed at once: the name is then taken, and another program can open it
// and write to it.
std::optional<std::string> temporary_beside(FileStore& files, const std::string& path,
                                            std::string* error) {
  std::string name;
  OsError os_error;
  std::unique_ptr<WritableFile> file = create_beside(files, path, &name, &os_error);
  if (file == nullptr || !file->close(&os_error)) {
    if (file != nullptr) files.remove(name, &os_error);
    *error = reason(os_error);
    return std::nullopt;
  }
  return name;
}

// Writes over the file itself, with no new file and no sync. Failing to open it gives kExitIoError
// as well, where write_in_place gives kExitCantCreate.
std::optional<Failure> rewrite_file(FileStore& files, const std::string& path,
                                    std::string_view bytes) {
  OsError error;
  std::unique_ptr<WritableFile> file = files.open_in_place(path, &error);
  if (file == nullptr || !write_and_close(*file, bytes, false, &error)) {
    return cannot_write(path, error);
  }
  return std::nullopt;
}

std::optional<Failure> move_into_place(FileStore& files, const std::string& from,
                                       const std::string& to) {
  // The data on the disk before the rename makes it the file, whoever
  // wrote it (gnuplot writes the images).
  OsError error;
  if (!files.sync_file(from, &error)) {
    files.remove(from, &error);
    return cannot_create(to, error);
  }
  return replace(files, from, to);
}

std::optional<Failure> write_output_file(FileStore& files, const std::string& path,
                                         std::string_view bytes) {
  // Tested before the file system is asked, so a file really named "-" has to be given as "./-".
  if (path == "-") return write_standard_output(bytes);
  switch (files.kind_of(path)) {
    case FileKind::kDirectory:
      return cannot_create(path, OsError{"", EISDIR, {}});
    case FileKind::kOther:
      // A rename over /dev/null or a FIFO would put a plain file in its place instead of sending
      // it the bytes.
      return write_in_place(files, path, bytes);
    case FileKind::kMissing:
    case FileKind::kRegular:
      break;
  }
  std::string temporary;
  OsError error;
  std::unique_ptr<WritableFile> file = create_beside(files, path, &temporary, &error);
  if (file == nullptr) return cannot_create(path, error);
  // Synced here because the rename may reach the disk before the data does; a power cut could then
  // leave the name on an incomplete file.
  if (!write_and_close(*file, bytes, true, &error)) {
    OsError ignored;
    files.remove(temporary, &ignored);
    return cannot_create(path, error);
  }
  return replace(files, temporary, path);
}

std::optional<Failure> write_standard_output(std::string_view bytes) {
  // write() bypasses stdio's buffer, so text already printed has to go out first to keep its
  // order.
  std::fflush(stdout);
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would loop forever if retried, so it is reported as
    // EIO.
    if (n <= 0) {
      return Failure{kExitIoError, std::string("cannot write standard output: ") +
                                       std::strerror(n < 0 ? errno : EIO)};
    }
    // A pipe may take only part: of 10000 bytes with 4096 written, 5904 are left for the next
    // round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// A path without a slash comes back whole; one ending in a slash gives an empty name.
std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace gm::gmreport
