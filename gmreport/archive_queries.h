// The archive's two reading queries, list and list with factors, as each
// store's SQL. The WHERE holds only the filters given, each as a plain
// comparison of a column (`probe_serial = ?1`, `meter = ?1 AND channel =
// ?2`), so the planner can use the index that starts with that column:
// a term like `(?1 IS NULL OR probe_serial = ?1)` hides it, and SQLite
// scans the whole table.
#pragma once

#include <string>
#include <vector>

#include "gmreport/archive.h"

namespace gm::gmreport {

enum class SqlDialect { kSqlite, kPostgres };

struct ArchiveQuery {
  std::string sql;
  // The values of ?1, ?2, ... (SQLite) or $1, $2, ... (PostgreSQL), as
  // text; the stores bind each as text, the columns' types convert them.
  std::vector<std::string> parameters;
};

// A report's summary, everything but the bytes, in this order; '' for NULL.
inline constexpr const char* kSummaryColumns =
    "id, sha256, file_name, added_at, coalesce(meter, ''), channel, unloaded_at, channel_state, "
    "coalesce(probe_model, ''), coalesce(probe_serial, '')";

// The summary columns of the reports `filter` lets through, by unload
// time (the moment, offset and all), then by id.
ArchiveQuery list_query(SqlDialect dialect, const ReportFilter& filter);

// The same columns, then each report's rows of factors (table_name, pair,
// nominal, factor, factor_text; all NULL for a report without any), in
// the same order, then by table and pair.
ArchiveQuery list_factors_query(SqlDialect dialect, const ReportFilter& filter);

}  // namespace gm::gmreport
