#include "database/schema_check.h"

namespace gm::database {
namespace {

// An SQL literal of a name the programs themselves define (no quotes in it).
std::string literal(std::string_view name) { return "'" + std::string(name) + "'"; }

// The relations of the current schema, each as `c`.
constexpr const char* kHere =
    " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
    "current_schema()";

// Whether the relation named `name` is one of `tables`' while their
// marker is there.
std::string marked_own(const TableSet& tables, const std::string& name) {
  std::string names;
  for (std::string_view table : tables.tables) {
    names += (names.empty() ? "" : ", ") + literal(table);
  }
  std::string prefix = literal(tables.prefix);
  return "(" + postgres_marked(tables) + " AND (left(" + name + ", length(" + prefix +
         ")) = " + prefix + (names.empty() ? "" : " OR " + name + " IN (" + names + ")") + "))";
}

}  // namespace

std::string postgres_marked(const TableSet& own) {
  return std::string("EXISTS (SELECT 1") + kHere + " AND c.relname = " + literal(own.marker) + ")";
}

std::string postgres_schema_query(const TableSet& own, std::span<const TableSet> neighbours) {
  // An index belongs to its table, a sequence to the table whose column
  // owns it (serial, identity); the rest are named for themselves.
  const std::string name = "coalesce(t.relname, c.relname)";
  std::string owned = marked_own(own, name);
  for (const TableSet& neighbour : neighbours) {
    if (neighbour.marker != own.marker) owned += " OR " + marked_own(neighbour, name);
  }
  return "SELECT " + postgres_marked(own) +
         ", EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
         "LEFT JOIN pg_index i ON i.indexrelid = c.oid "
         "LEFT JOIN pg_depend d ON c.relkind = 'S' AND d.classid = 'pg_class'::regclass AND "
         "d.objid = c.oid AND d.refclassid = 'pg_class'::regclass AND d.deptype IN ('a', 'i') "
         "LEFT JOIN pg_class t ON t.oid = coalesce(i.indrelid, d.refobjid) "
         "WHERE n.nspname = current_schema() AND NOT (" +
         owned + "))";
}

std::string postgres_version_query(const TableSet& own) {
  return "SELECT max(schema_version) FROM " + std::string(own.marker);
}

SchemaVerdict schema_verdict(const SchemaFound& found, long long version) {
  if (!found.marked) return found.others ? SchemaVerdict::kForeign : SchemaVerdict::kEmpty;
  if (found.version == version) return SchemaVerdict::kCurrent;
  return found.version > version ? SchemaVerdict::kNewer : SchemaVerdict::kOlder;
}

}  // namespace gm::database
