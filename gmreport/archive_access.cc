/*
 * Settles which archive a command uses, opens it, and reads stored reports back, turning failures
 * into exit statuses. open_archive() checks --db for a password, then passes the chosen location
 * to open_location(), which a command can also call directly for a second archive. Functions
 * returning int give 0 for success; the openers give nullptr and set *status.
 */
#include "gmreport/archive_access.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "gmreport/command_output.h"
#include "gmreport/report_reader.h"

namespace gm::gmreport {
namespace {

// The default archive's directory is made on first use; one named with
// --db or GM_ARCHIVE must exist, as for any file given to a program.
std::optional<Failure> make_default_directory(const Invocation& in, const std::string& path) {
  // The path alone is not enough: a default path spelled out with --db still counts as named by
  // the user, so its directory is not made.
  if (path != default_archive_path() || in.db) return std::nullopt;
  std::error_code error;
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  bool created = std::filesystem::create_directories(directory, error);
  if (error) {
    return Failure{kExitCantCreate, "cannot create " + directory.string() + ": " + error.message()};
  }
  // A data directory of one's own is private; one that was there is left as it is.
  if (created) ::chmod(directory.c_str(), 0700);
  return std::nullopt;
}

}  // namespace

std::string archive_location(const Invocation& in) {
  if (in.db) return *in.db;
  const char* shared = std::getenv("GM_ARCHIVE");
  // An empty GM_ARCHIVE counts as unset.
  if (shared != nullptr && shared[0] != '\0') return shared;
  return default_archive_path();
}

std::unique_ptr<Archive> open_location(const Invocation& in, const std::string& location,
                                       Archive::Access access, int* status) {
  Failure failure;
  if (access == Archive::Access::kWrite) {
    if (std::optional<Failure> bad = make_default_directory(in, location)) {
      *status = fail(*bad);
      return nullptr;
    }
  }
  std::unique_ptr<Archive> archive = Archive::open(location, access, in.wait, &failure);
  // *status is written only on failure, so callers test the pointer and not the status.
  if (!archive) *status = fail(failure);
  return archive;
}

std::unique_ptr<Archive> open_archive(const Invocation& in, Archive::Access access, int* status) {
  // Comes before the location is used, so a refused password is never sent to a server.
  if (std::optional<Failure> bad = password_on_command_line("--db", in.db)) {
    *status = fail(*bad);
    return nullptr;
  }
  return open_location(in, archive_location(in), access, status);
}

int read_stored(const StoredReport& stored, std::optional<Report>* report) {
  // Reads the bytes, not the stored columns, so `stored` must come from get(); entries from list()
  // carry no bytes.
  ReadResult result = parse_report(stored.bytes, stored.file_name);
  if (!result.report) {
    return fail({kExitNotReport, "archive entry " + std::to_string(stored.id) +
                                     " does not read as a report: " + result.error.message()});
  }
  *report = std::move(result.report);
  return 0;
}

int stored_report(Archive& archive, long long id, StoredReport* stored,
                  std::optional<Report>* report) {
  bool found = false;
  if (std::optional<Failure> failure = archive.get(id, stored, &found)) return fail(*failure);
  if (!found) {
    return fail({kExitNoInput, "no report with id " + std::to_string(id) + " in " +
                                   archive.where() + "; archive list shows the ids"});
  }
  // A null `report` skips the parsing, so a caller that wants just the bytes gets them even if
  // they do not read as a report.
  return report != nullptr ? read_stored(*stored, report) : 0;
}

}  // namespace gm::gmreport
