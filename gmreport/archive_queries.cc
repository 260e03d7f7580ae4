#include "gmreport/archive_queries.h"

namespace gm::gmreport {
namespace {

// " WHERE ..." for the filters given, "" for none.
ArchiveQuery filtered(SqlDialect dialect, const ReportFilter& filter) {
  ArchiveQuery query;
  std::vector<std::string> terms;
  auto compare = [&](const std::string& left, const std::string& op, const std::string& value) {
    query.parameters.push_back(value);
    std::string n = std::to_string(query.parameters.size());
    terms.push_back(left + " " + op + " " + (dialect == SqlDialect::kSqlite ? "?" : "$") + n);
  };
  if (filter.probe_serial) compare("probe_serial", "=", *filter.probe_serial);
  if (filter.meter) compare("meter", "=", *filter.meter);
  if (filter.channel) {
    compare("channel", "=", std::to_string(*filter.channel));
    if (dialect == SqlDialect::kPostgres) terms.back() += "::int";
  }
  // In byte order, as SQLite compares: PostgreSQL's collation of the
  // database may weigh the punctuation of the times differently.
  if (filter.since) {
    compare(dialect == SqlDialect::kSqlite ? "unloaded_at" : "unloaded_at COLLATE \"C\"",
            ">=", *filter.since);
  }
  if (filter.without_absent) terms.push_back("channel_state <> 'absent'");
  for (std::size_t i = 0; i < terms.size(); ++i) {
    query.sql += (i == 0 ? " WHERE " : " AND ") + terms[i];
  }
  return query;
}

// Benches in other zones unload on one day: the order is by the moment.
std::string by_unload_time(SqlDialect dialect) {
  return dialect == SqlDialect::kSqlite ? " ORDER BY julianday(unloaded_at), id"
                                        : " ORDER BY unloaded_at::timestamptz, id";
}

}  // namespace

ArchiveQuery list_query(SqlDialect dialect, const ReportFilter& filter) {
  ArchiveQuery query = filtered(dialect, filter);
  query.sql = std::string("SELECT ") + kSummaryColumns + " FROM reports" + query.sql +
              by_unload_time(dialect);
  return query;
}

ArchiveQuery list_factors_query(SqlDialect dialect, const ReportFilter& filter) {
  ArchiveQuery query = filtered(dialect, filter);
  // A LEFT JOIN, so that a report whose factors are gone still shows, and
  // is refused as it reads, rather than left out of a history unseen.
  // SQLite joins by nested loops, through the key of factors. PostgreSQL
  // may hash all of factors when its statistics are stale (just after a
  // load: ten times slower at 10,000 reports), so there each chosen
  // report's factors are a subquery of its own, behind OFFSET 0, which the
  // planner neither merges nor hashes: one search of the key a report.
  // The table names in byte order in both; any order of tables will do,
  // as long as the pairs of each come in order.
  std::string factors =
      dialect == SqlDialect::kSqlite
          ? " FROM reports LEFT JOIN factors ON report_id = id"
          : " FROM reports LEFT JOIN LATERAL (SELECT table_name, pair, nominal, factor, "
            "factor_text FROM factors WHERE report_id = reports.id OFFSET 0) AS f ON true";
  query.sql =
      std::string("SELECT ") + kSummaryColumns +
      ", table_name, pair, nominal, factor, factor_text" + factors + query.sql +
      by_unload_time(dialect) +
      (dialect == SqlDialect::kSqlite ? ", table_name, pair" : ", table_name COLLATE \"C\", pair");
  return query;
}

}  // namespace gm::gmreport
