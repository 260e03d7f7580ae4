// The calibration archive: reports kept as the exact bytes of their files
// with their SHA-256, the values read from them, which meter they came
// from and when they were added. One interface, two stores behind it: an
// SQLite file for one bench (sqlite_archive.h) and a PostgreSQL database
// that a lab shares (postgres_archive.h), with the same schema, the same
// results and the same exit statuses.
//
// Schema version 2 (both stores):
//   reports(id, sha256 UNIQUE, file_name, bytes, added_at, meter, channel,
//           unloaded_at, channel_state, probe_model, probe_serial)
//   factors(report_id, table_name, pair, nominal, factor, factor_text)
// report_row() is the one mapping of a report to these rows; the stores
// hold the SQL only. The tables are the lab's interface too (README.md,
// "The archive's tables"): a lab queries them from its own tools.
// Times are ISO 8601 with seconds and the UTC offset,
// "1990-05-14T09:05:00+02:00": unloaded_at is the report's DATE line, the
// PC clock when caldump ran, with the offset of the adding machine's zone
// at that date; added_at is when the report was stored, in the adding
// machine's zone. meter is NULL when nobody said which meter it was. A
// factor that is not finite has factor NULL and its text in factor_text.
//
// The schema is created on first use; an older schema version is brought
// up to date when the archive is opened. Something that is not an archive
// (another program's database, a damaged file), or one of a newer schema,
// is refused and left as it is. Every change is one transaction: a run
// that is interrupted, or whose server goes away, leaves the archive as
// it was before it began.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection_string.h"
#include "gmreport/exit_status.h"
#include "gmreport/report.h"

namespace gm::gmreport {

inline constexpr int kArchiveSchemaVersion = 2;

struct StoredReport {
  long long id = 0;
  std::string sha256;
  std::string file_name;
  std::string bytes;     // only from get()
  std::string added_at;  // "2027-01-02T11:16:15+01:00"
  std::string meter;     // "" when not known
  int channel = 0;
  std::string unloaded_at;    // "1990-05-14T09:05:00+02:00"
  std::string channel_state;  // "probe", "no probe", "absent"
  std::string probe_model;    // "" without a probe
  std::string probe_serial;   // "" without a probe
};

// A report to store: as read from `bytes`, under `file_name` (no
// directory), from `meter` ("" unknown); `added_at` "" stores the time of
// the add and `unloaded_at` "" the report's DATE line with this zone's
// offset; a copy keeps the original's, stored in the zone of its bench.
struct IncomingReport {
  const Report& report;
  const std::string& bytes;
  std::string file_name;
  std::string meter;
  std::string added_at;
  std::string unloaded_at = {};
};

// One pair of one table as the factors table holds it.
struct FactorRow {
  std::string table_name;        // "probe_lin", as table_layouts() names it
  int pair = 0;                  // 0 for the first pair of the table
  double nominal = 0;            // the pair's nominal value
  std::optional<double> factor;  // nullopt (NULL) when it is not finite
  std::string factor_text;       // as the report writes it: "0.998100", "nan"
};

// A report as the stores write it: its row of reports, without the id
// the store gives it, and its rows of factors. Empty texts are NULL.
struct ReportRow {
  std::string sha256;  // of `bytes`, in lower-case hex
  std::string file_name;
  std::string_view bytes;  // those of the IncomingReport it was made from
  std::string added_at;
  std::string meter;  // "" NULL
  int channel = 0;
  std::string unloaded_at;
  std::string channel_state;       // "probe", "no probe", "absent"
  std::string probe_model;         // "" NULL: a channel without a probe
  std::string probe_serial;        // "" NULL: a channel without a probe
  std::vector<FactorRow> factors;  // every pair of every table, in file order
};

// The rows of `incoming`: `added_at` "" becomes the time now in this
// process's zone, `unloaded_at` "" the report's DATE line with this
// zone's offset then.
ReportRow report_row(const IncomingReport& incoming);

// A stored report with its rows of factors, as history reads them.
struct StoredFactors {
  StoredReport stored;
  std::vector<FactorRow> factors;
};

// The report that `stored` and its rows of factors describe: the channel,
// the probe, the unload's clock time and every table, each factor from
// its stored text. nullopt, with *error saying what is wrong, when the
// rows do not give every pair of every table exactly once (rows a lab
// removed or added with its own tools) or a text is no factor.
std::optional<Report> report_from_rows(const StoredFactors& rows, std::string* error);

struct AddOutcome {
  long long id = 0;
  bool added = false;  // false: the same bytes were already stored under `id`
};

// Which reports list() gives: every field that is set must match.
struct ReportFilter {
  std::optional<std::string> probe_serial;
  std::optional<std::string> meter;
  std::optional<int> channel;
  std::optional<std::string> since;  // "YYYY-MM-DD": unloaded on that day or later
  bool without_absent = false;       // leave out absent channels
};

class Archive {
 public:
  enum class Access { kRead, kWrite };

  // Opens the archive at `location`: a PostgreSQL connection string (see
  // is_postgres_location) or else an SQLite file path. kWrite creates an
  // SQLite file that does not exist (its directory must) and the schema
  // of an empty database; kRead creates neither. `wait` bounds every wait
  // for a lock that another program holds. nullptr with *failure set
  // when it cannot be opened.
  static std::unique_ptr<Archive> open(const std::string& location, Access access,
                                       std::chrono::milliseconds wait, Failure* failure);
  virtual ~Archive() = default;

  // One transaction around several adds: begin() starts it, commit()
  // makes the adds one change, rollback() (or the destructor) drops them.
  virtual std::optional<Failure> begin() = 0;
  virtual std::optional<Failure> commit() = 0;
  virtual void rollback() = 0;
  // True when the last failure was the database's refusal of a
  // transaction that ran into another (a serialization failure or a
  // deadlock): the whole transaction may be run again.
  virtual bool retryable() const = 0;

  // Stores `incoming`, unless the same bytes are stored; the database's
  // unique constraint decides, so two processes adding the same bytes at
  // once store them once. Only between begin() and commit().
  virtual std::optional<Failure> add(const IncomingReport& incoming, AddOutcome* outcome) = 0;

  // The stored reports that `filter` lets through, by unload time, then
  // by id. Without the bytes.
  virtual std::optional<Failure> list(const ReportFilter& filter,
                                      std::vector<StoredReport>* reports) = 0;
  // The same reports, each with its rows of factors (by table, then pair).
  virtual std::optional<Failure> list_factors(const ReportFilter& filter,
                                              std::vector<StoredFactors>* reports) = 0;
  // The report stored as `id`, with its bytes; *found false when none is.
  virtual std::optional<Failure> get(long long id, StoredReport* report, bool* found) = 0;

  // The archive for messages: the file's path, or the database, host and
  // port, never a password.
  virtual const std::string& where() const = 0;

 protected:
  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
};

// Runs `body` between begin() and commit(). When the database refuses
// the transaction for running into another, it is rolled back and run
// again from the start (a few times, after short pauses), so a person
// never sees that. The first other failure, after a rollback.
std::optional<Failure> in_one_transaction(Archive& archive,
                                          const std::function<std::optional<Failure>()>& body);

// True when `location` is a PostgreSQL connection string
// (database/connection_string.h).
using database::is_postgres_location;

// The archive's default place: $XDG_DATA_HOME/gmtools/calibrations.sqlite,
// with ~/.local/share for XDG_DATA_HOME when it is unset, empty or not an
// absolute path.
std::string default_archive_path();

}  // namespace gm::gmreport
