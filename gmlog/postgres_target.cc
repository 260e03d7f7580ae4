/*
 * Stores runs of log records in a PostgreSQL database through libpq, and lists them and reads them
 * back. connect_target turns a connection string into a PostgresTarget that owns the connection,
 * and check_schema must then accept or make the tables before runs are read or written. Writing
 * goes through send, one transaction per batch, which can be repeated because a record already
 * stored is left alone. Listing and pulling open a connection of their own and do not create
 * tables. Except for ROLLBACK, statements pass through run, whose errors come back as a
 * DeliveryFailure with an exit status and whether the trouble may pass.
 */
#include "gmlog/postgres_target.h"

#include <libpq-fe.h>

#include <cstring>
#include <vector>

#include "common/cli/exit_status.h"
#include "database/connection_string.h"
#include "database/postgres_connection.h"
#include "database/schema_check.h"
#include "database/tenants.h"

namespace gm::gmlog {
namespace {

// kUpsertRun and kInsertRecords fill these tables by column position, without naming columns, so a
// column added or moved here must be changed there too. The record column is jsonb, for comparing
// contents, while line keeps the text that pull_postgres_run hands back. The primary key (run_id,
// seq) is what ON CONFLICT relies on to make a repeated push harmless.
constexpr const char kSchema[] = R"(
CREATE TABLE gmlog_schema (schema_version integer NOT NULL);
CREATE TABLE gmlog_runs (
  run_id uuid PRIMARY KEY,
  meter text,
  host text,
  device text,
  started_at timestamptz,
  stopped_at timestamptz,
  stop_reason text,
  exit_status integer,
  start_record jsonb,
  stop_record jsonb
);
CREATE TABLE gmlog_records (
  run_id uuid,
  seq bigint,
  kind text,
  channel smallint,
  utc timestamptz,
  value double precision,
  raw text,
  unit text,
  status text,
  record jsonb,
  line text,
  PRIMARY KEY (run_id, seq)
);
-- "meter X, channel N, a time range": the meter's runs, then each run's
-- readings of the channel in the range.
CREATE INDEX gmlog_runs_meter ON gmlog_runs (meter);
CREATE INDEX gmlog_records_channel_utc ON gmlog_records (run_id, channel, utc)
  WHERE kind = 'reading';
CREATE VIEW gmlog_readings AS
  SELECT r.run_id, u.meter, r.channel, r.utc, r.value, r.unit, r.status
  FROM gmlog_records r JOIN gmlog_runs u USING (run_id)
  WHERE r.kind = 'reading';
)";

// The run's row: its start record, and its latest stop record once there
// is one (a later push of a log continued with --append brings a later one).
constexpr const char kUpsertRun[] = R"(
INSERT INTO gmlog_runs AS u VALUES ($1::uuid, $2, $3, $4, ($5::jsonb->>'utc')::timestamptz,
  ($6::jsonb->>'utc')::timestamptz, $6::jsonb->>'reason', ($6::jsonb->>'exit_status')::integer,
  $5::jsonb, $6::jsonb)
ON CONFLICT (run_id) DO UPDATE SET stopped_at = EXCLUDED.stopped_at,
  stop_reason = EXCLUDED.stop_reason, exit_status = EXCLUDED.exit_status,
  stop_record = EXCLUDED.stop_record
WHERE EXCLUDED.stopped_at IS NOT NULL
  AND (u.stopped_at IS NULL OR EXCLUDED.stopped_at > u.stopped_at)
)";

// The batch as one JSON array; what was there before is the statement's
// snapshot, taken before its own insert.
constexpr const char kInsertRecords[] = R"(
WITH incoming AS (
  SELECT $1::uuid AS run_id, (e->>'seq')::bigint AS seq, e->>'kind' AS kind,
    (e->>'channel')::smallint AS channel, (e->>'utc')::timestamptz AS utc,
    (e->>'value')::double precision AS value, e->>'raw' AS raw, e->>'unit' AS unit,
    e->>'status' AS status, e->'record' AS record, e->>'line' AS line
  FROM jsonb_array_elements($2::jsonb) AS e),
stored AS (
  INSERT INTO gmlog_records SELECT * FROM incoming ON CONFLICT (run_id, seq) DO NOTHING
  RETURNING 1)
SELECT (SELECT count(*) FROM stored),
  (SELECT count(*) FROM incoming i JOIN gmlog_records r USING (run_id, seq)
   WHERE r.record <> i.record)
)";

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// libpq prints server notices to standard error unless a processor is set; this one drops them.
void ignore_notice(void*, const char*) {}

// PostgreSQL's text and jsonb hold no NUL character; a reply's NUL byte
// (line noise) is stored as U+2400, the symbol for a null.
std::string without_nul(std::string json) {
  // Works on dumped JSON, where a NUL is the six characters of its escape. The replacement is six
  // characters long as well, so stepping by 6 lands just behind it.
  for (std::size_t at = 0; (at = json.find("\\u0000", at)) != std::string::npos; at += 6) {
    json.replace(at, 6, "\\u2400");
  }
  return json;
}

class PostgresTarget final : public RunStore {
 public:
  // Takes over conn, which the destructor closes. The name, host/database with "?" for a part
  // libpq does not know, is built once here because the failure messages need it even after the
  // connection is lost.
  explicit PostgresTarget(PGconn* conn) : conn_(conn) {
    PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
    const char* host = PQhost(conn_);
    const char* db = PQdb(conn_);
    name_ = std::string(host != nullptr ? host : "?") + "/" + (db != nullptr ? db : "?");
  }
  ~PostgresTarget() override { PQfinish(conn_); }
  PostgresTarget(const PostgresTarget&) = delete;
  PostgresTarget& operator=(const PostgresTarget&) = delete;

  std::string display_name() const override { return name_; }

  // Both numbers are 0 for a run the table does not hold, as coalesce replaces the NULL that max
  // gives over no rows. With records numbered from 1, highest equals held when there is no hole:
  // seq 1, 2 and 5 give highest 5 and held 3. The outputs are set on success only.
  std::optional<DeliveryFailure> holdings(const std::string& run_id, std::int64_t* highest,
                                          std::int64_t* held) override {
    Result rows;
    if (auto bad = run(
            "read", "SELECT coalesce(max(seq), 0), count(*) FROM gmlog_records WHERE run_id = $1",
            {run_id}, &rows)) {
      return bad;
    }
    *highest = std::stoll(PQgetvalue(rows.get(), 0, 0));
    *held = std::stoll(PQgetvalue(rows.get(), 0, 1));
    return std::nullopt;
  }

  std::optional<DeliveryFailure> send(const RunDescription& run_info,
                                      std::span<const DeliveryRecord> batch,
                                      BatchOutcome* outcome) override;

  std::optional<DeliveryFailure> check_schema(bool may_create, std::string* what);

  std::optional<DeliveryFailure> run(const std::string& doing, const std::string& sql,
                                     const std::vector<std::optional<std::string>>& parameters,
                                     Result* result = nullptr);

 private:
  std::optional<DeliveryFailure> failure(const std::string& doing, const PGresult* answer);
  std::optional<DeliveryFailure> create_schema();

  PGconn* conn_;
  std::string name_;
};

// Sorts an error into one that may pass (true, kExitNotDelivered) and one that stays (false,
// kExitTargetRefused). A null answer means libpq could not even make a result, so the text then
// comes from the connection. That text is the connection's latest error, so this must be called
// before another command is sent on it.
std::optional<DeliveryFailure> PostgresTarget::failure(const std::string& doing,
                                                       const PGresult* answer) {
  const char* state = answer != nullptr ? PQresultErrorField(answer, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary =
      answer != nullptr ? PQresultErrorField(answer, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // No SQLSTATE: libpq's own failure, the connection lost (a server that
  // stopped, a cable pulled) whether or not libpq has marked it bad yet.
  if (PQstatus(conn_) != CONNECTION_OK || state == nullptr) {
    std::string reason = database::one_line(answer != nullptr ? PQresultErrorMessage(answer)
                                                              : PQerrorMessage(conn_));
    return DeliveryFailure{kExitNotDelivered, true,
                           "lost the connection to " + name_ + ": " + reason};
  }
  // Class 08 (connection), 57P (the server shutting down) and a
  // serialization failure pass; the rest (a grant missing) stay.
  bool passing = std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0 ||
                 std::strcmp(state, "40001") == 0;
  std::string reason = primary != nullptr ? database::one_line(primary)
                                          : database::one_line(PQresultErrorMessage(answer));
  // For example, SQLSTATE 57P01 matches the "57P" prefix and is reported as passing, while 42501
  // (insufficient privilege) matches nothing and is reported as refused.
  return DeliveryFailure{passing ? kExitNotDelivered : kExitTargetRefused, passing,
                         "cannot " + doing + " " + name_ + ": " + reason};
}

// Runs sql and waits for its answer; an empty optional is sent as SQL NULL. The choice of call
// matters: PQexec takes several statements in one string, which kSchema needs, while PQexecParams
// accepts a single one. SQL with several statements must therefore come without parameters.
std::optional<DeliveryFailure> PostgresTarget::run(
    const std::string& doing, const std::string& sql,
    const std::vector<std::optional<std::string>>& parameters, Result* result) {
  std::vector<const char*> values;
  // These pointers refer into the caller's strings, which have to stay unchanged until the call
  // below returns.
  for (const auto& p : parameters) values.push_back(p ? p->c_str() : nullptr);
  Result answer(parameters.empty()
                    ? PQexec(conn_, sql.c_str())
                    : PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0));
  ExecStatusType status = answer ? PQresultStatus(answer.get()) : PGRES_FATAL_ERROR;
  // A statement without rows ends in PGRES_COMMAND_OK and a query in PGRES_TUPLES_OK, even when it
  // finds no rows. Callers that need a row must count them or use a query that yields one in any
  // case.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return failure(doing, answer.get());
  if (result != nullptr) *result = std::move(answer);
  return std::nullopt;
}

// Stores the run's row and the batch in one transaction, so that after a failure neither is kept
// without the other. If the connection breaks during COMMIT, the batch may or may not be stored;
// sending it again is right in both cases, since rows already there are skipped. *outcome is
// written after the commit and stays untouched on failure.
std::optional<DeliveryFailure> PostgresTarget::send(const RunDescription& run_info,
                                                    std::span<const DeliveryRecord> batch,
                                                    BatchOutcome* outcome) {
  Record rows = Record::array();
  for (const DeliveryRecord& r : batch) {
    Record row = Record::object();
    row["seq"] = r.seq;
    row["kind"] = r.kind;
    // An absent field becomes a JSON null, which the ->> operator in kInsertRecords turns into SQL
    // NULL, so the casts there do not fail on it.
    row["channel"] = r.channel ? Record(*r.channel) : Record();
    row["utc"] = r.utc;
    row["value"] = r.value ? Record(*r.value) : Record();
    row["raw"] = r.raw ? Record(*r.raw) : Record();
    row["unit"] = r.unit ? Record(*r.unit) : Record();
    row["status"] = r.status ? Record(*r.status) : Record();
    // Nested as JSON, not as a string, so that the statement can compare it as jsonb, where key
    // order and spacing do not count. The line below goes in as a string and keeps its exact text.
    row["record"] = *r.record;
    row["line"] = r.line;
    rows.push_back(std::move(row));
  }
  std::string start = without_nul(run_info.start->dump());
  std::optional<std::string> stop;
  // Without a stop record the parameter stays NULL. The upsert then leaves an existing row as it
  // is, because its WHERE asks for a stop time.
  if (run_info.stop != nullptr) stop = without_nul(run_info.stop->dump());
  // A key that is missing or not a string in the start record is stored as NULL.
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    if (!run_info.start->contains(key) || !(*run_info.start)[key].is_string()) return std::nullopt;
    return (*run_info.start)[key].get<std::string>();
  };
  if (auto bad = run("begin a transaction in", "BEGIN", {})) return bad;
  Result counts;
  std::optional<DeliveryFailure> bad =
      run("store the run in", kUpsertRun,
          {run_info.run_id, run_info.meter, text_of("host"), text_of("device"), start, stop});
  if (!bad) {
    // The whole batch travels as one parameter, so its size does not run into the limit on the
    // number of parameters of a statement.
    bad = run("store records in", kInsertRecords, {run_info.run_id, without_nul(rows.dump())},
              &counts);
  }
  if (!bad) bad = run("commit records to", "COMMIT", {});
  if (bad) {
    // Ends the failed transaction so that the connection can take another one. The answer is
    // dropped, as the first failure is the one to report; on a broken connection the server rolls
    // back by itself.
    if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    return bad;
  }
  // A batch of 10 records of which 4 were there before gives stored 6 and already 4. differing
  // counts those among the 4 whose stored content is not the same; they are reported but not
  // overwritten.
  outcome->stored = std::stoull(PQgetvalue(counts.get(), 0, 0));
  outcome->already = batch.size() - outcome->stored;
  outcome->differing = std::stoull(PQgetvalue(counts.get(), 0, 1));
  return std::nullopt;
}

// Makes the tables and their version row in one transaction. PostgreSQL rolls back CREATE
// statements too, so an error halfway leaves no partial schema behind.
std::optional<DeliveryFailure> PostgresTarget::create_schema() {
  if (auto bad = run("make gmlog's tables in", "BEGIN", {})) return bad;
  std::optional<DeliveryFailure> bad =
      run("make gmlog's tables in",
          "SELECT pg_advisory_xact_lock(" + std::to_string(database::kSchemaLock) + ")", {});
  Result made;
  // Another program may have made them while this one waited for the lock.
  if (!bad) {
    bad = run("make gmlog's tables in",
              "SELECT " + database::postgres_marked(database::kFieldLogTables), {}, &made);
  }
  // "t" is PostgreSQL's text form of true. When the tables are there by now, nothing is created
  // and the transaction just commits; check_schema then reads their version on its second pass.
  if (!bad && std::strcmp(PQgetvalue(made.get(), 0, 0), "t") != 0) {
    bad = run("make gmlog's tables in", kSchema, {});
    if (!bad) {
      bad = run("make gmlog's tables in",
                "INSERT INTO gmlog_schema VALUES (" + std::to_string(kFieldLogSchemaVersion) + ")",
                {});
    }
  }
  if (!bad) bad = run("make gmlog's tables in", "COMMIT", {});
  if (bad) {
    if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
    if (bad->message.find("permission denied") != std::string::npos) {
      bad->message += "; have the database's owner run: gmlog db init --to=...";
    }
  }
  return bad;
}

// Decides whether the database can be used. An empty one is filled if may_create is set, and the
// loop then looks again, so that tables made meanwhile by another program are judged by their
// version like any others. what may be null; otherwise it receives a sentence on what was done.
std::optional<DeliveryFailure> PostgresTarget::check_schema(bool may_create, std::string* what) {
  using database::SchemaVerdict;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result tables;
    if (auto bad = run(
            "read", database::postgres_schema_query(database::kFieldLogTables, database::kTenants),
            {}, &tables)) {
      return bad;
    }
    database::SchemaFound found;
    found.marked = std::strcmp(PQgetvalue(tables.get(), 0, 0), "t") == 0;
    found.others = std::strcmp(PQgetvalue(tables.get(), 0, 1), "t") == 0;
    if (found.marked) {
      Result version;
      if (auto bad = run("read", database::postgres_version_query(database::kFieldLogTables), {},
                         &version)) {
        return bad;
      }
      // A version that reads as NULL counts as 0, since std::stoll would throw on the empty text
      // libpq returns for NULL.
      found.version =
          PQgetisnull(version.get(), 0, 0) ? 0 : std::stoll(PQgetvalue(version.get(), 0, 0));
    }
    switch (database::schema_verdict(found, kFieldLogSchemaVersion)) {
      case SchemaVerdict::kCurrent:
        // Filled only if still empty: after create_schema it already says that the tables were
        // made, and the second pass must not replace that.
        if (what != nullptr && what->empty()) *what = "gmlog's tables are already in " + name_;
        return std::nullopt;
      case SchemaVerdict::kNewer:
      case SchemaVerdict::kOlder:
        return DeliveryFailure{kExitDataError, false,
                               name_ + " has gmlog tables of schema version " +
                                   std::to_string(found.version) + ", which this gmlog (" +
                                   std::to_string(kFieldLogSchemaVersion) +
                                   ") does not write; use the gmlog that made them"};
      case SchemaVerdict::kForeign:
        return DeliveryFailure{kExitDataError, false,
                               name_ +
                                   " holds tables of another program, not gmlog's; it was left "
                                   "as it is"};
      case SchemaVerdict::kEmpty:
        break;
    }
    if (!may_create) {
      return DeliveryFailure{kExitNoInput, false,
                             name_ + " holds no gmlog tables; push a log there first"};
    }
    // Still empty after create_schema reported success: give up with the failure below instead of
    // creating a second time.
    if (attempt > 0) break;
    if (auto bad = create_schema()) return bad;
    if (what != nullptr) *what = "made gmlog's tables in " + name_;
  }
  return DeliveryFailure{kExitTargetRefused, false, name_ + " has no gmlog tables"};
}

// A connection refused for good (a wrong password, a missing database)
// from a server that cannot be reached (nothing answers: it may later).
std::unique_ptr<PostgresTarget> connect_target(const std::string& connection,
                                               DeliveryFailure* failure) {
  if (std::optional<database::Failure> bad =
          database::password_on_command_line("--to", connection)) {
    *failure = {bad->status, false, bad->message};
    return nullptr;
  }
  database::Failure bad;
  PGconn* conn = database::connect_postgres(connection, "field log", &bad);
  if (conn == nullptr) {
    // PQping tells whether a server answers at all and needs no valid password or database name
    // for it. It is asked only after kExitUnavailable; without an answer the failure is marked as
    // one that may pass, otherwise the status of the connection attempt is kept.
    bool unreachable =
        bad.status == kExitUnavailable && PQping(connection.c_str()) == PQPING_NO_RESPONSE;
    *failure = {unreachable ? kExitNotDelivered : bad.status, unreachable, bad.message};
    return nullptr;
  }
  return std::make_unique<PostgresTarget>(conn);
}

}  // namespace

// Returns a target whose tables exist in the version this program writes, making them in an empty
// database. On failure it returns null with *failure filled, and the connection, if there was one,
// is closed with the target.
std::unique_ptr<RunStore> open_postgres_target(const std::string& connection,
                                               DeliveryFailure* failure) {
  std::unique_ptr<PostgresTarget> target = connect_target(connection, failure);
  if (!target) return nullptr;
  if (std::optional<DeliveryFailure> bad = target->check_schema(true, nullptr)) {
    *failure = *bad;
    return nullptr;
  }
  return target;
}

std::optional<DeliveryFailure> init_postgres_tables(const std::string& connection,
                                                    std::string* what) {
  DeliveryFailure failure;
  std::unique_ptr<PostgresTarget> target = connect_target(connection, &failure);
  if (!target) return failure;
  return target->check_schema(true, what);
}

namespace {

// list_postgres_runs reads these columns by position. Start and stop come from the JSON records,
// so they keep the logged text instead of the session's time zone format. The last column tells of
// a hole: seq 1, 2 and 4 give count 3 < 4, true. A NULL parameter switches its filter off, and the
// casts in those tests give the parameters a type.
constexpr const char kListRuns[] = R"(
SELECT u.run_id, u.meter, coalesce(u.start_record->>'utc', ''), coalesce(u.stop_record->>'utc', ''),
  coalesce(u.stop_reason, ''),
  (SELECT count(*) FROM gmlog_records r WHERE r.run_id = u.run_id AND r.kind = 'reading'),
  (SELECT count(*) < coalesce(max(seq), 0) FROM gmlog_records r WHERE r.run_id = u.run_id)
FROM gmlog_runs u
WHERE ($1::text IS NULL OR u.meter = $1) AND ($2::timestamptz IS NULL OR u.started_at >= $2)
ORDER BY u.started_at, u.run_id
)";

// Like open_postgres_target but with may_create false, so that looking into an empty database is
// an error and leaves it empty.
std::unique_ptr<PostgresTarget> open_for_reading(const std::string& connection,
                                                 DeliveryFailure* failure) {
  std::unique_ptr<PostgresTarget> target = connect_target(connection, failure);
  if (!target) return nullptr;
  if (std::optional<DeliveryFailure> bad = target->check_schema(false, nullptr)) {
    *failure = *bad;
    return nullptr;
  }
  return target;
}

}  // namespace

// Appends to *runs without clearing it. A meter or since that is not given goes to the query as
// NULL and filters nothing.
std::optional<DeliveryFailure> list_postgres_runs(const std::string& connection,
                                                  const std::optional<std::string>& meter,
                                                  const std::optional<std::string>& since,
                                                  std::vector<StoredRun>* runs) {
  DeliveryFailure failure;
  std::unique_ptr<PostgresTarget> target = open_for_reading(connection, &failure);
  if (!target) return failure;
  Result rows;
  if (auto bad = target->run("list the runs of", kListRuns, {meter, since}, &rows)) return bad;
  for (int i = 0; i < PQntuples(rows.get()); ++i) {
    StoredRun r;
    r.run_id = PQgetvalue(rows.get(), i, 0);
    // meter is not coalesced in the query; libpq returns an empty string for a NULL, so a run
    // without one gets "".
    r.meter = PQgetvalue(rows.get(), i, 1);
    r.start = PQgetvalue(rows.get(), i, 2);
    r.stop = PQgetvalue(rows.get(), i, 3);
    r.reason = PQgetvalue(rows.get(), i, 4);
    r.readings = std::stoll(PQgetvalue(rows.get(), i, 5));
    r.missing = std::strcmp(PQgetvalue(rows.get(), i, 6), "t") == 0;
    runs->push_back(std::move(r));
  }
  return std::nullopt;
}

// Hands back the stored lines in seq order, and only for a run without holes; on failure *lines is
// left as it was.
std::optional<DeliveryFailure> pull_postgres_run(const std::string& connection,
                                                 const std::string& run_id,
                                                 std::vector<std::string>* lines) {
  DeliveryFailure failure;
  std::unique_ptr<PostgresTarget> target = open_for_reading(connection, &failure);
  if (!target) return failure;
  Result rows;
  if (auto bad = target->run("read the run from",
                             "SELECT seq, line FROM gmlog_records WHERE run_id = $1 ORDER BY seq",
                             {run_id}, &rows)) {
    return bad;
  }
  int count = PQntuples(rows.get());
  if (count == 0) {
    return DeliveryFailure{kExitNoInput, false,
                           "no run " + run_id + " in " + target->display_name() +
                               "; gmlog runs --from=... lists them"};
  }
  // The rows are sorted, so the last one has the highest seq. As seq is unique within a run and
  // counts from 1, it equals the number of rows when none is missing: 8 rows ending at seq 10 mean
  // 2 are missing.
  long long highest = std::stoll(PQgetvalue(rows.get(), count - 1, 0));
  if (highest != count) {
    return DeliveryFailure{kExitDataError, false,
                           "run " + run_id + " in " + target->display_name() + " misses " +
                               std::to_string(highest - count) + " of its " +
                               std::to_string(highest) +
                               " records; push its log again to fill them in"};
  }
  for (int i = 0; i < count; ++i) lines->push_back(PQgetvalue(rows.get(), i, 1));
  return std::nullopt;
}

}  // namespace gm::gmlog
