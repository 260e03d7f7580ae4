// The calibration archive: an SQLite database of reports, each kept as
// the exact bytes of its file with their SHA-256, the values read from
// it and when it was added.
//
// Schema (PRAGMA user_version 1, application_id kArchiveApplicationId):
//   reports(id, sha256 UNIQUE, file_name, bytes, added_at, channel,
//           calibrated_at, channel_state, probe_model, probe_serial)
//   factors(report_id, table_name, pair, nominal, factor, factor_text)
// Times are ISO 8601: calibrated_at as the report gives it (local time of
// the meter's PC, no zone), added_at in UTC with "Z". A factor that is not
// finite has factor NULL and its text in factor_text.
//
// The schema is created on first use. A file that is not an SQLite
// database, or an SQLite database of another program or of a newer
// schema, is refused and left as it is. Every change is one transaction:
// a run that is interrupted leaves the archive as it was before it began.
// When another program holds the archive, an operation waits up to the
// given time and then fails with kExitTempFail.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gmreport/exit_status.h"
#include "gmreport/report.h"

struct sqlite3;

namespace gm::gmreport {

inline constexpr int kArchiveSchemaVersion = 1;
inline constexpr int kArchiveApplicationId = 0x474D5250;  // "GMRP"

struct StoredReport {
  long long id = 0;
  std::string sha256;
  std::string file_name;
  std::string bytes;     // only from get()
  std::string added_at;  // "2026-01-02T03:04:05Z"
  int channel = 0;
  std::string calibrated_at;  // "1990-05-14T09:05"
  std::string channel_state;  // "probe", "no probe", "absent"
  std::string probe_model;    // "" without a probe
  std::string probe_serial;   // "" without a probe
};

struct AddOutcome {
  long long id = 0;
  bool added = false;  // false: the same bytes were already stored under `id`
};

class Archive {
 public:
  enum class Access { kRead, kWrite };

  // Opens the archive at `path`. kWrite creates it when it does not exist
  // (its directory must); kRead never creates it. `wait` bounds every
  // wait for another program's lock.
  static std::unique_ptr<Archive> open(const std::string& path, Access access,
                                       std::chrono::milliseconds wait, Failure* failure);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // One transaction around several adds: begin() takes the write lock,
  // commit() makes the adds one change; without commit() the destructor
  // rolls back.
  std::optional<Failure> begin();
  std::optional<Failure> commit();

  // Stores `report` read from `bytes`, unless the same bytes are stored.
  // Only between begin() and commit().
  std::optional<Failure> add(const Report& report, const std::string& bytes,
                             const std::string& file_name, AddOutcome* outcome);

  // Every stored report, or those of the probe with serial `probe_serial`,
  // by calibration date, then by id. Without the bytes.
  std::optional<Failure> list(const std::optional<std::string>& probe_serial,
                              std::vector<StoredReport>* reports);
  // The report stored as `id`, with its bytes; *found false when none is.
  std::optional<Failure> get(long long id, StoredReport* report, bool* found);

  const std::string& path() const { return path_; }

 private:
  Archive(sqlite3* db, std::string path, std::chrono::milliseconds wait);
  std::optional<Failure> check_schema(Access access);
  std::optional<Failure> create_schema();
  Failure sqlite_failure(const std::string& doing, int code);

  sqlite3* db_;
  std::string path_;
  std::chrono::milliseconds wait_;
  bool empty_ = false;  // a new, still empty database opened for reading
  bool in_transaction_ = false;
};

// The archive's default place: $XDG_DATA_HOME/gmtools/calibrations.sqlite,
// with ~/.local/share for XDG_DATA_HOME when it is unset, empty or not an
// absolute path.
std::string default_archive_path();

}  // namespace gm::gmreport
