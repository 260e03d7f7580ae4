// gmlog's tables in a PostgreSQL database (one the calibration archive may
// share: database/tenants.h), and delivery into them.
//
//   gmlog_schema   (schema_version)                the marker, one row
//   gmlog_runs     one row a run: its first start record, its last stop
//   gmlog_records  every record, keyed (run_id, seq): its columns, the
//                  record, and its text in the pushed log's form (line)
//   gmlog_readings the readings with their run's meter (a view)
//
// The tables are made on first use, under database::kSchemaLock, by a
// role that may create them, or once by the database's owner with
// `gmlog db init` (PostgreSQL 15 lets no other role create in public);
// a logging role then needs SELECT, INSERT and UPDATE on them. A database
// that holds another program's tables is refused (65) and left as it is.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gmlog/run_store.h"

namespace gm::gmlog {

inline constexpr long long kFieldLogSchemaVersion = 1;

// Connects to `connection` and checks (or makes) the tables. nullptr with
// *failure: 64 for a string that does not read or holds a password, 65
// for another program's database, 69 for a refusal for good (a wrong
// password, a missing database, no right to make the tables), 75
// (transient) for a server that cannot be reached.
std::unique_ptr<RunStore> open_postgres_target(const std::string& connection,
                                               DeliveryFailure* failure);

// A run as the database holds it (gmlog runs).
struct StoredRun {
  std::string run_id, meter;
  std::string start, stop;  // the start and stop records' utc; stop "" before one
  std::string reason;       // the stop record's; "" before one
  long long readings = 0;
  bool missing = false;  // fewer records than its highest seq: some never arrived
};

// The runs in `connection`'s database, oldest first: those of `meter`
// only, those started at or after `since` only (a time PostgreSQL reads).
std::optional<DeliveryFailure> list_postgres_runs(const std::string& connection,
                                                  const std::optional<std::string>& meter,
                                                  const std::optional<std::string>& since,
                                                  std::vector<StoredRun>* runs);

// The text of each record of `run_id`, in order (gmlog pull). 66 for a run
// not there, 65 for one with records missing (*missing says how many).
std::optional<DeliveryFailure> pull_postgres_run(const std::string& connection,
                                                 const std::string& run_id,
                                                 std::vector<std::string>* lines);

// gmlog db init: makes the tables in `connection`'s database if they are
// not there. *what says which ("made ..." or "... already there").
std::optional<DeliveryFailure> init_postgres_tables(const std::string& connection,
                                                    std::string* what);

}  // namespace gm::gmlog
