/*
 * Keeps channel reports in one SQLite file, the bytes of each with its factors, and reads them
 * back as lists or singly. open_sqlite_archive opens the file, sets up the waiting for locks and
 * has check_schema create, upgrade or refuse the database before an archive is handed out. A
 * writer then calls begin(), add() as often as needed and commit(); a transaction still open when
 * the archive goes is rolled back. The lock callback and failure() share the time waited, and the
 * read methods return nothing from a file that has no tables yet.
 */
#include "gmreport/sqlite_archive.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

#include "database/schema_check.h"
#include "gmreport/archive_queries.h"
#include "gmreport/archive_time.h"

namespace gm::gmreport {
namespace {

// The UNIQUE sha256 keeps one row per content. reports.id is the table's rowid, which add() reads
// back after the insert. factor may be NULL while factor_text may not, so a factor without a
// stored number keeps its text. A plain CREATE TABLE fails on a table that exists, so
// create_schema() looks for an empty database first.
const char* kSchema = R"(
CREATE TABLE reports (
  id INTEGER PRIMARY KEY,
  sha256 TEXT NOT NULL UNIQUE,
  file_name TEXT NOT NULL,
  bytes BLOB NOT NULL,
  added_at TEXT NOT NULL,
  meter TEXT,
  channel INTEGER NOT NULL,
  unloaded_at TEXT NOT NULL,
  channel_state TEXT NOT NULL,
  probe_model TEXT,
  probe_serial TEXT
);
CREATE INDEX reports_by_probe ON reports (probe_serial, unloaded_at);
CREATE INDEX reports_by_meter ON reports (meter, channel, unloaded_at);
CREATE TABLE factors (
  report_id INTEGER NOT NULL REFERENCES reports (id) ON DELETE CASCADE,
  table_name TEXT NOT NULL,
  pair INTEGER NOT NULL,
  nominal REAL NOT NULL,
  factor REAL,
  factor_text TEXT NOT NULL,
  PRIMARY KEY (report_id, table_name, pair)
);
)";

// Version 1 named the unload time calibrated_at, kept it without a zone,
// wrote added_at in UTC with "Z" and had no meter.
const char* kFromVersion1 = R"(
ALTER TABLE reports RENAME COLUMN calibrated_at TO unloaded_at;
ALTER TABLE reports ADD COLUMN meter TEXT;
CREATE INDEX reports_by_meter ON reports (meter, channel, unloaded_at);
UPDATE reports SET added_at = substr(added_at, 1, 19) || '+00:00' WHERE added_at LIKE '%Z';
)";

// One prepared statement, finalized on every way out.
class Statement {
 public:
  // A failed prepare leaves the pointer null and the code in code_. Finalizing null does nothing
  // and stepping it gives an error, so a caller may skip prepared() and test the result of step()
  // alone. Only the first statement of the text is compiled; scripts go through sqlite3_exec.
  Statement(sqlite3* db, const std::string& sql) {
    code_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepared() const { return code_; }
  // Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite copy the text,
  // so a temporary may be passed that is gone before step() runs.
  void bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void bind_blob(int index, std::string_view bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
  }
  void bind(int index, long long value) { sqlite3_bind_int64(statement_, index, value); }
  void bind_all(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) bind(static_cast<int>(i + 1), texts[i]);
  }
  void bind(int index, double value) { sqlite3_bind_double(statement_, index, value); }
  void bind_null(int index) { sqlite3_bind_null(statement_, index); }
  // Empty text is stored as NULL; text() turns NULL back into an empty string, so the callers see
  // the same value both ways.
  void bind_or_null(int index, const std::string& text) {
    if (text.empty()) {
      bind_null(index);
    } else {
      bind(index, text);
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(statement_); }
  // A stepped statement has to be reset before it takes new values. Clearing as well keeps a value
  // of one row from reaching the next if a parameter is left unbound.
  void reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  long long integer(int column) { return sqlite3_column_int64(statement_, column); }
  double real(int column) { return sqlite3_column_double(statement_, column); }
  bool null(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::string text(int column) {
    // The pointer is fetched before the size, since sqlite3_column_text may convert the value and
    // the size must be that of the result. Taking the size from SQLite also keeps text with a zero
    // byte whole.
    const unsigned char* value = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return value == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(size));
  }
  std::string blob(int column) {
    const void* value = sqlite3_column_blob(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return value == nullptr
               ? std::string()
               : std::string(static_cast<const char*>(value), static_cast<std::size_t>(size));
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int code_;
};

// Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517 = 2 * 256 +
// 5, and 517 & 0xFF = 5 is SQLITE_BUSY.
bool busy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

// Columns 0 to 9 have to come in this order in each query read through here; further columns start
// at 10. The report's bytes are not filled in.
StoredReport summary_row(Statement& row) {
  StoredReport r;
  r.id = row.integer(0);
  r.sha256 = row.text(1);
  r.file_name = row.text(2);
  r.added_at = row.text(3);
  r.meter = row.text(4);
  r.channel = static_cast<int>(row.integer(5));
  r.unloaded_at = row.text(6);
  r.channel_state = row.text(7);
  r.probe_model = row.text(8);
  r.probe_serial = row.text(9);
  return r;
}

class SqliteArchive final : public Archive {
 public:
  SqliteArchive(sqlite3* db, std::string path, std::chrono::milliseconds wait)
      : db_(db), path_(std::move(path)), wait_(wait) {}
  ~SqliteArchive() override {
    rollback();
    sqlite3_close_v2(db_);
  }

  std::optional<Failure> check_schema(Access access);
  // sqlite3_busy_handler's callback: waits for a lock until `wait_` is
  // spent, in growing steps; `tries` counts the calls for one lock.
  static int wait_for_lock(void* self, int tries);

  // Takes the write lock at once, so the waiting happens here and not at a later statement. What
  // is read after it cannot be changed by another connection before the commit, which the second
  // look in create_schema() and migrate_from_version_1() rests on.
  std::optional<Failure> begin() override {
    int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return failure("write", code);
    in_transaction_ = true;
    return std::nullopt;
  }
  // After a failure the transaction still counts as open, so rollback() or the destructor ends it.
  std::optional<Failure> commit() override {
    int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return failure("write", code);
    in_transaction_ = false;
    return std::nullopt;
  }
  // Does nothing without a transaction, so it may be called at any time. The result of ROLLBACK is
  // ignored: after some errors SQLite has already rolled back by itself.
  void rollback() override {
    if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_transaction_ = false;
  }
  // One writer at a time (BEGIN IMMEDIATE): SQLite never refuses a
  // transaction for running into another, it waits for the lock.
  bool retryable() const override { return false; }

  std::optional<Failure> add(const IncomingReport& incoming, AddOutcome* outcome) override;
  std::optional<Failure> list(const ReportFilter& filter,
                              std::vector<StoredReport>* reports) override;
  std::optional<Failure> list_factors(const ReportFilter& filter,
                                      std::vector<StoredFactors>* reports) override;
  std::optional<Failure> get(long long id, StoredReport* report, bool* found) override;
  const std::string& where() const override { return path_; }

 private:
  std::optional<Failure> create_schema();
  std::optional<Failure> migrate_from_version_1();
  std::optional<Failure> store_factors(long long id, const std::vector<FactorRow>& factors);
  Failure failure(const std::string& doing, int code);

  sqlite3* db_;
  std::string path_;
  std::chrono::milliseconds wait_;
  std::chrono::milliseconds waited_{0};  // by the last wait for a lock
  bool empty_ = false;                   // a new, still empty database opened for reading
  bool in_transaction_ = false;
};

// Returning 0 makes SQLite give up with a busy code, 1 makes it try the lock again. With a wait of
// 100 ms the sleeps are 1, 2, 5, 10, 15, 20 and 25, together 78, then 22 instead of 25 to end on
// 100; the ninth call returns 0. A wait of 0 gives up on the first call.
int SqliteArchive::wait_for_lock(void* self, int tries) {
  // SQLite's own busy timeout, in the same steps, keeping the time waited.
  static const int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  auto* archive = static_cast<SqliteArchive*>(self);
  if (tries == 0) archive->waited_ = std::chrono::milliseconds(0);
  std::chrono::milliseconds left = archive->wait_ - archive->waited_;
  if (left.count() <= 0) return 0;
  int step = kSteps[std::min<std::size_t>(static_cast<std::size_t>(tries), std::size(kSteps) - 1)];
  int ms = static_cast<int>(std::min<long long>(step, left.count()));
  sqlite3_sleep(ms);
  archive->waited_ += std::chrono::milliseconds(ms);
  return 1;
}

Failure SqliteArchive::failure(const std::string& doing, int code) {
  // Read before anything else is done on the connection, since the next SQLite call may replace
  // the message.
  std::string message = sqlite3_errmsg(db_);
  if (busy(code) && waited_ < wait_) {
    // Refused before the wait was spent: SQLite does not wait where two
    // writers would wait for each other.
    return {kExitTempFail, "archive " + path_ +
                               " is locked by another program that is changing it at the same "
                               "moment; try again when it has finished"};
  }
  if (busy(code)) {
    long long ms = wait_.count();
    std::string waited =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return {kExitTempFail, "archive " + path_ + " is locked by another program (waited " + waited +
                               "); try again when it has finished"};
  }
  int primary = code & 0xFF;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    return {kExitNotReport,
            path_ + " is not a gmreport archive (" + message + "); it was left as it is"};
  }
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) {
    return {kExitCantCreate, "cannot " + doing + " archive " + path_ + ": " + message};
  }
  return {kExitIoError, "cannot " + doing + " archive " + path_ + ": " + message};
}

std::optional<Failure> SqliteArchive::check_schema(Access access) {
  // Reading the header pages is what shows a foreign or damaged file.
  Statement probe(db_,
                  "SELECT (SELECT application_id FROM pragma_application_id), "
                  "(SELECT user_version FROM pragma_user_version), "
                  "(SELECT count(*) FROM sqlite_schema)");
  if (probe.prepared() != SQLITE_OK) return failure("read", probe.prepared());
  int code = probe.step();
  if (code != SQLITE_ROW) return failure("read", code);
  long long application_id = probe.integer(0);
  long long version = probe.integer(1);
  long long objects = probe.integer(2);
  // Ends the read before any write begins: a read still open would make
  // this connection ask to turn its read lock into a write lock, which
  // SQLite refuses at once, without waiting, when another connection
  // holds the write lock and waits for the readers to go.
  probe.reset();
  // One program's tables a file: the application id marks them.
  database::SchemaFound found;
  // The version number means something only under this program's application id. A database
  // without that id, at version 3 and with five tables, gives marked false, version 0 and others
  // true. A new file has zeros throughout, and only that leaves others false.
  found.marked = application_id == kArchiveApplicationId;
  found.version = found.marked ? version : 0;
  found.others = application_id != 0 || version != 0 || objects != 0;
  switch (database::schema_verdict(found, kArchiveSchemaVersion)) {
    case database::SchemaVerdict::kCurrent:
      return std::nullopt;
    case database::SchemaVerdict::kNewer:
      return Failure{kExitNotReport, "archive " + path_ + " has schema version " +
                                         std::to_string(version) + ", newer than this gmreport (" +
                                         std::to_string(kArchiveSchemaVersion) +
                                         "); use a newer gmreport"};
    case database::SchemaVerdict::kOlder:
      if (version == 1) return migrate_from_version_1();
      break;
    case database::SchemaVerdict::kEmpty:
      // A reader creates nothing; the mark makes list(), list_factors() and get() return no
      // reports instead of querying tables that do not exist.
      if (access == Access::kRead) {
        empty_ = true;
        return std::nullopt;
      }
      return create_schema();
    case database::SchemaVerdict::kForeign:
      break;
  }
  return Failure{kExitNotReport, path_ +
                                     " is an SQLite database of another program, not a gmreport "
                                     "archive; it was left as it is"};
}

std::optional<Failure> SqliteArchive::create_schema() {
  if (std::optional<Failure> bad = begin()) return bad;
  // Another gmreport may have created it while this one waited for the lock.
  Statement again(db_, "SELECT count(*) FROM sqlite_schema");
  if (again.step() != SQLITE_ROW) return failure("create", sqlite3_errcode(db_));
  if (again.integer(0) == 0) {
    // Tables, application id and version go into one transaction, so another program sees them all
    // or none; tables without the id would lack the mark check_schema() goes by.
    std::string sql = std::string(kSchema) +
                      "PRAGMA application_id = " + std::to_string(kArchiveApplicationId) +
                      ";\nPRAGMA user_version = " + std::to_string(kArchiveSchemaVersion) + ";\n";
    int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return failure("create", code);
  }
  if (std::optional<Failure> bad = commit()) return bad;
  return check_schema(Access::kRead);
}

std::optional<Failure> SqliteArchive::migrate_from_version_1() {
  if (std::optional<Failure> bad = begin()) return bad;
  // Another gmreport may have brought it up to date while this one waited.
  Statement version(db_, "PRAGMA user_version");
  if (version.step() != SQLITE_ROW) return failure("upgrade", sqlite3_errcode(db_));
  if (version.integer(0) == 1) {
    // Runs the schema part first, since the loop below reads the column by its new name. It
    // rewrites an added_at of "1990-05-14T07:05:00Z" to its first 19 characters and "+00:00".
    int code = sqlite3_exec(db_, kFromVersion1, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return failure("upgrade", code);
    // The zone of the unload was never stored: the upgrading bench's is
    // the best guess, as it is the bench that added them.
    Statement rows(db_, "SELECT id, unloaded_at FROM reports");
    Statement update(db_, "UPDATE reports SET unloaded_at = ?1 WHERE id = ?2");
    while ((code = rows.step()) == SQLITE_ROW) {
      std::optional<CalibrationTime> when = minutes_time(rows.text(1));
      // A time that does not parse stays as it is and does not stop the upgrade.
      if (!when) continue;
      update.bind(1, unloaded_time(*when));
      update.bind(2, rows.integer(0));
      if ((code = update.step()) != SQLITE_DONE) return failure("upgrade", code);
      update.reset();
    }
    if (code != SQLITE_DONE) return failure("upgrade", code);
    code = sqlite3_exec(db_,
                        ("PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion)).c_str(),
                        nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return failure("upgrade", code);
  }
  if (std::optional<Failure> bad = commit()) return bad;
  return check_schema(Access::kRead);
}

// Opens no transaction itself; the caller has to be between begin() and commit(), or a failure
// among the factors would leave a report stored without all of them. A report whose sha256 is
// known gives its existing id and false, and the new file name and meter are not stored.
std::optional<Failure> SqliteArchive::add(const IncomingReport& incoming, AddOutcome* outcome) {
  ReportRow row = report_row(incoming);
  // The UNIQUE constraint decides; the look-up first keeps ids without gaps.
  Statement known(db_, "SELECT id FROM reports WHERE sha256 = ?1");
  known.bind(1, row.sha256);
  int code = known.step();
  if (code == SQLITE_ROW) {
    *outcome = {known.integer(0), false};
    return std::nullopt;
  }
  if (code != SQLITE_DONE) return failure("read", code);

  Statement insert(db_,
                   "INSERT INTO reports (sha256, file_name, bytes, added_at, meter, channel, "
                   "unloaded_at, channel_state, probe_model, probe_serial) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  insert.bind(1, row.sha256);
  insert.bind(2, row.file_name);
  insert.bind_blob(3, row.bytes);
  insert.bind(4, row.added_at);
  insert.bind_or_null(5, row.meter);
  insert.bind(6, static_cast<long long>(row.channel));
  insert.bind(7, row.unloaded_at);
  insert.bind(8, row.channel_state);
  insert.bind_or_null(9, row.probe_model);
  insert.bind_or_null(10, row.probe_serial);
  code = insert.step();
  if (code != SQLITE_DONE) return failure("write", code);
  // Fetched before the factors go in, because each of those inserts sets the last rowid anew.
  long long id = sqlite3_last_insert_rowid(db_);
  if (std::optional<Failure> bad = store_factors(id, row.factors)) return bad;
  *outcome = {id, true};
  return std::nullopt;
}

std::optional<Failure> SqliteArchive::store_factors(long long id,
                                                    const std::vector<FactorRow>& factors) {
  Statement insert(db_,
                   "INSERT INTO factors (report_id, table_name, pair, nominal, factor, "
                   "factor_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (const FactorRow& factor : factors) {
    insert.bind(1, id);
    insert.bind(2, factor.table_name);
    insert.bind(3, static_cast<long long>(factor.pair));
    insert.bind(4, factor.nominal);
    if (factor.factor) {
      insert.bind(5, *factor.factor);
    } else {
      insert.bind_null(5);
    }
    insert.bind(6, factor.factor_text);
    int code = insert.step();
    if (code != SQLITE_DONE) return failure("write", code);
    insert.reset();
  }
  return std::nullopt;
}

std::optional<Failure> SqliteArchive::list(const ReportFilter& filter,
                                           std::vector<StoredReport>* reports) {
  reports->clear();
  if (empty_) return std::nullopt;
  ArchiveQuery query = list_query(SqlDialect::kSqlite, filter);
  Statement rows(db_, query.sql);
  if (rows.prepared() != SQLITE_OK) return failure("read", rows.prepared());
  rows.bind_all(query.parameters);
  int code;
  while ((code = rows.step()) == SQLITE_ROW) reports->push_back(summary_row(rows));
  if (code != SQLITE_DONE) return failure("read", code);
  return std::nullopt;
}

std::optional<Failure> SqliteArchive::list_factors(const ReportFilter& filter,
                                                   std::vector<StoredFactors>* reports) {
  reports->clear();
  if (empty_) return std::nullopt;
  ArchiveQuery query = list_factors_query(SqlDialect::kSqlite, filter);
  Statement rows(db_, query.sql);
  if (rows.prepared() != SQLITE_OK) return failure("read", rows.prepared());
  rows.bind_all(query.parameters);
  int code;
  while ((code = rows.step()) == SQLITE_ROW) {
    long long id = rows.integer(0);
    // Each row is one factor with its report's columns repeated, and only the last entry is
    // compared, so the query has to keep a report's rows together: ids 4, 4, 7 give two entries,
    // 4, 7, 4 would give three.
    if (reports->empty() || reports->back().stored.id != id) {
      reports->push_back({summary_row(rows), {}});
    }
    // A row without a table name adds its report but no factor, so such a report is listed with an
    // empty set.
    if (rows.null(10)) continue;
    reports->back().factors.push_back(
        {rows.text(10), static_cast<int>(rows.integer(11)), rows.real(12),
         rows.null(13) ? std::nullopt : std::optional(rows.real(13)), rows.text(14)});
  }
  if (code != SQLITE_DONE) return failure("read", code);
  return std::nullopt;
}

std::optional<Failure> SqliteArchive::get(long long id, StoredReport* report, bool* found) {
  *found = false;
  if (empty_) return std::nullopt;
  Statement row(db_,
                std::string("SELECT ") + kSummaryColumns + ", bytes FROM reports WHERE id = ?1");
  if (row.prepared() != SQLITE_OK) return failure("read", row.prepared());
  row.bind(1, id);
  int code = row.step();
  if (code == SQLITE_DONE) return std::nullopt;
  if (code != SQLITE_ROW) return failure("read", code);
  *report = summary_row(row);
  // The bytes follow the ten summary columns, hence column 10.
  report->bytes = row.blob(10);
  *found = true;
  return std::nullopt;
}

}  // namespace

std::unique_ptr<Archive> open_sqlite_archive(const std::string& path, Archive::Access access,
                                             std::chrono::milliseconds wait, Failure* failure) {
  struct stat existing;
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && access == Archive::Access::kRead) {
    *failure = {kExitNoInput, "cannot open archive " + path + ": " + std::strerror(errno) +
                                  "; add reports to it with gmreport archive add"};
    return nullptr;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    *failure = {kExitNotReport, path + " is not a gmreport archive (not a plain file)"};
    return nullptr;
  }
  // Reading opens for writing too when it may: a run killed in a write
  // leaves a journal that the next opening must roll back.
  int flags = SQLITE_OPEN_READWRITE | (access == Archive::Access::kWrite ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // A reader may lack the right to write, so it tries again read-only. The first handle is closed
  // beforehand, because SQLite can return one even when opening fails.
  if (code != SQLITE_OK && access == Archive::Access::kRead) {
    sqlite3_close_v2(db);
    db = nullptr;
    code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  }
  if (code != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    *failure = {access == Archive::Access::kWrite ? kExitCantCreate : kExitNoInput,
                "cannot open archive " + path + ": " + message};
    return nullptr;
  }
  // From here the archive owns the connection, so the error return below closes it by dropping the
  // archive.
  auto archive = std::make_unique<SqliteArchive>(db, path, wait);
  sqlite3_extended_result_codes(db, 1);
  // Set before check_schema(), which may already have to wait for a lock. Moving the unique_ptr to
  // the caller leaves the object where it is, so the pointer stays valid.
  sqlite3_busy_handler(db, SqliteArchive::wait_for_lock, archive.get());
  if (std::optional<Failure> bad = archive->check_schema(access)) {
    *failure = *bad;
    return nullptr;
  }
  return archive;
}

}  // namespace gm::gmreport
