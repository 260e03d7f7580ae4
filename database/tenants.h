// The programs whose tables may share one PostgreSQL database, each with
// the marker, prefix and tables that schema_check.h reads. Every program
// that keeps tables in a database passes kTenants as the neighbours of
// its own set, so each takes the others' marked tables for theirs and not
// for a foreign program's.
//
// To let another program's tables share a database: give them a marker
// table of their own (a name of the program's prefix, one column
// schema_version) and a prefix, add their TableSet here and to kTenants,
// and have the program check its own set against kTenants. Programs
// built before it refuse a database holding its tables, so add it before
// they are first written. Later tables of a program take its prefix, so
// that programs knowing its older version still know them.
#pragma once

#include <string_view>

#include "database/schema_check.h"

namespace gm::database {

// The calibration archive (gmreport): reports and their factors.
inline constexpr std::string_view kArchiveTableNames[] = {"reports", "factors"};
inline constexpr TableSet kArchiveTables{"gmreport_archive", "gmreport_", kArchiveTableNames};

// The field logs (gmlog): every relation of its prefix (gmlog_runs,
// gmlog_records, the view gmlog_readings and their indexes), marked by
// gmlog_schema.
inline constexpr TableSet kFieldLogTables{"gmlog_schema", "gmlog_", {}};

inline constexpr TableSet kTenants[] = {kArchiveTables, kFieldLogTables};

}  // namespace gm::database
