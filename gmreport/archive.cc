/*
 * Keeps calibration reports in an SQLite file. Archive::open() opens it and has check_schema()
 * decide from two header numbers and an object count whether it is an archive, a new database to
 * fill or something to refuse. A writer then calls begin(), add() per report and commit(), while
 * list() and get() read rows back through summary_row(). Queries and inserts go through Statement;
 * transaction control and the schema script use sqlite3_exec. Errors come back as Failure values,
 * and a transaction still open when the Archive is destroyed is rolled back.
 */
#include "gmreport/archive.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "gmreport/sha256.h"

namespace gm::gmreport {
namespace {

// check_schema() knows a current file by its version number, not by its columns, so a change here
// without a new kArchiveSchemaVersion would go unnoticed in existing archives. The index serves
// list(), which filters by serial and sorts by calibrated_at.
const char* kSchema = R"(
CREATE TABLE reports (
  id INTEGER PRIMARY KEY,
  sha256 TEXT NOT NULL UNIQUE,
  file_name TEXT NOT NULL,
  bytes BLOB NOT NULL,
  added_at TEXT NOT NULL,
  channel INTEGER NOT NULL,
  calibrated_at TEXT NOT NULL,
  channel_state TEXT NOT NULL,
  probe_model TEXT,
  probe_serial TEXT
);
CREATE INDEX reports_by_probe ON reports (probe_serial, calibrated_at);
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

// One prepared statement, finalized on every way out.
class Statement {
 public:
  // A failed prepare leaves statement_ null and its code in prepared(). Finalizing a null
  // statement does nothing, so the destructor needs no check.
  Statement(sqlite3* db, const char* sql) {
    code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepared() const { return code_; }
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary such as the result
  // of utc_now() may be bound. Parameters count from 1, while the columns read below count from 0.
  void bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void bind_blob(int index, const std::string& bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                      SQLITE_TRANSIENT);
  }
  // With a long long and a double overload, a plain int argument would be ambiguous; callers cast
  // it to long long.
  void bind(int index, long long value) { sqlite3_bind_int64(statement_, index, value); }
  void bind(int index, double value) { sqlite3_bind_double(statement_, index, value); }
  void bind_null(int index) { sqlite3_bind_null(statement_, index); }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(statement_); }
  // A statement that has run must be reset before it takes new values. Clearing the bindings as
  // well keeps one row's values out of the next.
  void reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  long long integer(int column) { return sqlite3_column_int64(statement_, column); }
  // The value is fetched before its size because fetching may convert it, and the size must be
  // that of the converted text. A NULL column, such as probe_serial of a report without a probe,
  // becomes "".
  std::string text(int column) {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return value == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(size));
  }
  // SQLite gives a null pointer for an empty blob too, so NULL and zero bytes both come back as an
  // empty string.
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

std::string utc_now() {
  std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Extended codes carry the primary code in their low 8 bits: SQLITE_BUSY_SNAPSHOT is 517, and 517
// & 0xFF is 5, SQLITE_BUSY.
bool busy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

// Reads columns 0 to 8 by position, so it must keep the order of kSummaryColumns. get() appends
// bytes after them as column 9.
StoredReport summary_row(Statement& row) {
  StoredReport r;
  r.id = row.integer(0);
  r.sha256 = row.text(1);
  r.file_name = row.text(2);
  r.added_at = row.text(3);
  r.channel = static_cast<int>(row.integer(4));
  r.calibrated_at = row.text(5);
  r.channel_state = row.text(6);
  r.probe_model = row.text(7);
  r.probe_serial = row.text(8);
  return r;
}

constexpr const char* kSummaryColumns =
    "id, sha256, file_name, added_at, channel, calibrated_at, channel_state, probe_model, "
    "probe_serial";

}  // namespace

// A relative XDG_DATA_HOME is ignored, and an unset or empty HOME falls back to the password
// entry, then to "/". With HOME=/home/me and no XDG_DATA_HOME the result is
// /home/me/.local/share/gmtools/calibrations.sqlite. No directory is created here.
std::string default_archive_path() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      struct passwd* entry = getpwuid(getuid());
      home = entry != nullptr ? entry->pw_dir : "/";
    }
    base = std::string(home) + "/.local/share";
  }
  return base + "/gmtools/calibrations.sqlite";
}

Archive::Archive(sqlite3* db, std::string path, std::chrono::milliseconds wait)
    : db_(db), path_(std::move(path)), wait_(wait) {}

// begin() without a successful commit() ends here, also when an add() failed halfway. The result
// of ROLLBACK is ignored, since SQLite may already have rolled back by itself.
Archive::~Archive() {
  if (in_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

// Turns an SQLite code into an exit status and a message. The error text belongs to the
// connection's latest call, so this must run before another call on db_.
Failure Archive::sqlite_failure(const std::string& doing, int code) {
  std::string message = sqlite3_errmsg(db_);
  if (busy(code)) {
    long long ms = wait_.count();
    // Whole seconds are shown as such: 10000 ms gives "10 s", 1500 ms gives "1500 ms".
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

std::unique_ptr<Archive> Archive::open(const std::string& path, Access access,
                                       std::chrono::milliseconds wait, Failure* failure) {
  struct stat existing;
  // stat() follows links, so a link to a plain file is accepted, while a directory or a pipe is
  // refused before SQLite sees it.
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && access == Access::kRead) {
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
  int flags = SQLITE_OPEN_READWRITE | (access == Access::kWrite ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK && access == Access::kRead) {
    // SQLite may hand back a connection even when opening fails. It has to be closed before db is
    // used for the read-only try.
    sqlite3_close_v2(db);
    db = nullptr;
    code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  }
  if (code != SQLITE_OK) {
    // No connection at all means SQLite could not allocate one, and the text then comes from the
    // code. The message is copied before the close frees it.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    *failure = {access == Access::kWrite ? kExitCantCreate : kExitNoInput,
                "cannot open archive " + path + ": " + message};
    return nullptr;
  }
  // From here the Archive owns db, so the failure return below closes it too.
  std::unique_ptr<Archive> archive(new Archive(db, path, wait));
  sqlite3_extended_result_codes(db, 1);
  // Set before check_schema(), whose reads may already meet another program's lock. Opening alone
  // does not read the file, so a foreign one shows up only there.
  sqlite3_busy_timeout(db, static_cast<int>(wait.count()));
  if (std::optional<Failure> bad = archive->check_schema(access)) {
    *failure = *bad;
    return nullptr;
  }
  return archive;
}

std::optional<Failure> Archive::check_schema(Access access) {
  // Reading the header pages is what shows a foreign or damaged file.
  Statement probe(db_,
                  "SELECT (SELECT application_id FROM pragma_application_id), "
                  "(SELECT user_version FROM pragma_user_version), "
                  "(SELECT count(*) FROM sqlite_schema)");
  // Errors here pass through sqlite_failure(), which reports a file that is not a database as
  // kExitNotReport.
  if (probe.prepared() != SQLITE_OK) return sqlite_failure("read", probe.prepared());
  int code = probe.step();
  if (code != SQLITE_ROW) return sqlite_failure("read", code);
  long long application_id = probe.integer(0);
  long long version = probe.integer(1);
  long long objects = probe.integer(2);
  if (application_id == kArchiveApplicationId && version == kArchiveSchemaVersion) {
    return std::nullopt;
  }
  if (application_id == kArchiveApplicationId && version > kArchiveSchemaVersion) {
    return Failure{kExitNotReport, "archive " + path_ + " has schema version " +
                                       std::to_string(version) + ", newer than this gmreport (" +
                                       std::to_string(kArchiveSchemaVersion) +
                                       "); use a newer gmreport"};
  }
  // Both numbers zero and no tables is what SQLite shows for a zero-byte file. A writer fills it;
  // a reader must not change it, so it sets empty_ and the file reads as an archive without
  // reports.
  if (application_id == 0 && version == 0 && objects == 0) {
    if (access == Access::kRead) {
      empty_ = true;
      return std::nullopt;
    }
    return create_schema();
  }
  return Failure{kExitNotReport, path_ +
                                     " is an SQLite database of another program, not a gmreport "
                                     "archive; it was left as it is"};
}

std::optional<Failure> Archive::create_schema() {
  if (std::optional<Failure> failure = begin()) return failure;
  // Another gmreport may have created it while this one waited for the lock.
  Statement again(db_, "SELECT count(*) FROM sqlite_schema");
  if (again.step() != SQLITE_ROW) return sqlite_failure("create", sqlite3_errcode(db_));
  // If the other program made something else than an archive, nothing is created and the check
  // after the commit refuses the file.
  if (again.integer(0) == 0) {
    // The two numbers are set in the same transaction as the tables, so an interrupted run cannot
    // leave tables that lack them.
    std::string sql = std::string(kSchema) +
                      "PRAGMA application_id = " + std::to_string(kArchiveApplicationId) +
                      ";\nPRAGMA user_version = " + std::to_string(kArchiveSchemaVersion) + ";\n";
    int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return sqlite_failure("create", code);
  }
  if (std::optional<Failure> failure = commit()) return failure;
  // Reads the result back. Passing kRead keeps check_schema() from calling this method again.
  return check_schema(Access::kRead);
}

std::optional<Failure> Archive::begin() {
  // IMMEDIATE takes the write lock now, so the wait for another writer happens here and not
  // between the lookup and the insert in add(). SQLite refuses a BEGIN inside a transaction, so
  // calls cannot nest.
  int code = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return sqlite_failure("write", code);
  in_transaction_ = true;
  return std::nullopt;
}

std::optional<Failure> Archive::commit() {
  int code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  // On failure in_transaction_ stays true, and the destructor still rolls back.
  if (code != SQLITE_OK) return sqlite_failure("write", code);
  in_transaction_ = false;
  return std::nullopt;
}

// Finds the report by the digest of its bytes or inserts one row in reports and one per pair in
// factors. After a failure the caller must not commit, because the report row may already be there
// with part of its factors.
std::optional<Failure> Archive::add(const Report& report, const std::string& bytes,
                                    const std::string& file_name, AddOutcome* outcome) {
  std::string digest = sha256_hex(bytes);
  Statement known(db_, "SELECT id FROM reports WHERE sha256 = ?1");
  known.bind(1, digest);
  int code = known.step();
  // The stored file name stays: the same bytes under a second name return the first id. This also
  // catches a file given twice in one transaction.
  if (code == SQLITE_ROW) {
    *outcome = {known.integer(0), false};
    return std::nullopt;
  }
  if (code != SQLITE_DONE) return sqlite_failure("read", code);

  Statement insert(db_,
                   "INSERT INTO reports (sha256, file_name, bytes, added_at, channel, "
                   "calibrated_at, channel_state, probe_model, probe_serial) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  insert.bind(1, digest);
  insert.bind(2, file_name);
  insert.bind_blob(3, bytes);
  insert.bind(4, utc_now());
  insert.bind(5, static_cast<long long>(report.channel));
  insert.bind(6, report.when.iso());
  insert.bind(7, std::string(channel_state_name(channel_state(report))));
  if (report.probe_connected()) {
    insert.bind(8, report.probe_model);
    insert.bind(9, report.probe_serial);
  } else {
    insert.bind_null(8);
    insert.bind_null(9);
  }
  code = insert.step();
  if (code != SQLITE_DONE) return sqlite_failure("write", code);
  // Must be read before the factors go in, since inserting those changes the last rowid.
  long long id = sqlite3_last_insert_rowid(db_);

  Statement factor(db_,
                   "INSERT INTO factors (report_id, table_name, pair, nominal, factor, "
                   "factor_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  const auto& layouts = table_layouts();
  for (std::size_t t = 0; t < kTableCount; ++t) {
    // k is the pair's position in its table, from 0. Together with the report id and table name it
    // forms the primary key.
    for (std::size_t k = 0; k < report.tables[t].size(); ++k) {
      const Pair& pair = report.tables[t][k];
      factor.bind(1, id);
      factor.bind(2, std::string(layouts[t].name));
      factor.bind(3, static_cast<long long>(k));
      factor.bind(4, pair.nominal);
      if (pair.factor.finite()) {
        factor.bind(5, pair.factor.value);
      } else {
        factor.bind_null(5);
      }
      factor.bind(6, pair.factor.text);
      code = factor.step();
      if (code != SQLITE_DONE) return sqlite_failure("write", code);
      factor.reset();
    }
  }
  *outcome = {id, true};
  return std::nullopt;
}

std::optional<Failure> Archive::list(const std::optional<std::string>& probe_serial,
                                     std::vector<StoredReport>* reports) {
  reports->clear();
  if (empty_) return std::nullopt;
  // The dates are ISO text, so sorting them as text sorts them by time; id settles equal dates.
  // The serial is bound, never pasted into the SQL.
  std::string sql = std::string("SELECT ") + kSummaryColumns + " FROM reports" +
                    (probe_serial ? " WHERE probe_serial = ?1" : "") +
                    " ORDER BY calibrated_at, id";
  Statement rows(db_, sql.c_str());
  if (rows.prepared() != SQLITE_OK) return sqlite_failure("read", rows.prepared());
  if (probe_serial) rows.bind(1, *probe_serial);
  int code;
  while ((code = rows.step()) == SQLITE_ROW) reports->push_back(summary_row(rows));
  // The loop also ends on an error, and then the rows read so far remain in *reports.
  if (code != SQLITE_DONE) return sqlite_failure("read", code);
  return std::nullopt;
}

std::optional<Failure> Archive::get(long long id, StoredReport* report, bool* found) {
  *found = false;
  if (empty_) return std::nullopt;
  std::string sql = std::string("SELECT ") + kSummaryColumns + ", bytes FROM reports WHERE id = ?1";
  Statement row(db_, sql.c_str());
  if (row.prepared() != SQLITE_OK) return sqlite_failure("read", row.prepared());
  row.bind(1, id);
  int code = row.step();
  // No such id is not a failure: the call succeeds and *found stays false.
  if (code == SQLITE_DONE) return std::nullopt;
  if (code != SQLITE_ROW) return sqlite_failure("read", code);
  *report = summary_row(row);
  report->bytes = row.blob(9);
  *found = true;
  return std::nullopt;
}

}  // namespace gm::gmreport
