// Whose tables a database holds, and which version of a program's own.
//
// One PostgreSQL database (its current schema, normally "public") may hold
// the tables of several of the suite's programs side by side. Each program
// marks its tables with a table of its own, the marker, whose one column
// schema_version holds the version of its schema (gmreport_archive for
// the calibration archive). A program opening a database reads the
// catalog once (postgres_schema_query) and decides (schema_verdict):
//   its marker there        its version: current, older (to bring up to
//                           date, or refuse) or newer (refuse: use a newer
//                           program);
//   no marker, nothing else empty: it makes its tables, under kSchemaLock;
//   no marker, anything not a marked neighbour's
//                           foreign: refused and left as it is.
// A neighbour's relations are those of a program in the list of tenants
// (tenants.h) whose marker is there: its tables and views by name, any
// relation whose name starts with its prefix, and the indexes and owned
// sequences of those. Its tables without its marker are nobody's, and
// make the database foreign, as any other program's do.
//
// An SQLite file holds one program's tables: PRAGMA application_id is the
// marker and PRAGMA user_version the version, read by the store and
// decided by schema_verdict alike.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace gm::database {

// One program's tables in a shared database.
struct TableSet {
  std::string_view marker;  // "gmreport_archive": its presence marks the rest
  // Every relation named so is the program's, so a newer version's new
  // tables are known to a program that knows only an older one.
  std::string_view prefix;                   // "gmreport_"
  std::span<const std::string_view> tables;  // its tables and views without the prefix
};

// Taken (pg_advisory_xact_lock) by every program while it makes its
// tables, so that programs making theirs in a new database at once do not
// both take it for empty and make them twice.
inline constexpr long long kSchemaLock = 0x474D5250;  // "GMRP"

// One row of two booleans: whether `own`'s marker is in the current
// schema, and whether anything is there that is not the tables of a
// marked program, `own` or one of `neighbours` (which may hold `own`).
// Read from the catalog with the statement's own snapshot: a name looked
// up before (to_regclass) may be remembered as missing after another
// session made it.
std::string postgres_schema_query(const TableSet& own, std::span<const TableSet> neighbours);

// An SQL boolean: whether `own`'s marker is in the current schema.
std::string postgres_marked(const TableSet& own);

// The one row of the version of `own`'s tables, NULL for a marker
// without a row.
std::string postgres_version_query(const TableSet& own);

struct SchemaFound {
  bool marked = false;    // the program's marker is there
  long long version = 0;  // the version it holds (0 for none)
  bool others = false;    // anything there that is no marked program's
};

enum class SchemaVerdict {
  kCurrent,  // marked, of `version`
  kOlder,    // marked, older: bring up to date if the program can, else refuse
  kNewer,    // marked, newer than this program knows: refuse
  kEmpty,    // not marked, nothing else: the program's tables may be made
  kForeign,  // not marked, something else there: refuse and leave it as it is
};

// What a program whose schema is of `version` makes of `found`.
SchemaVerdict schema_verdict(const SchemaFound& found, long long version);

}  // namespace gm::database
