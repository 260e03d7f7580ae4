/*
 * Runs one query on a connection that lives for this call. A failed open or prepare falls through
 * to the same cleanup, so nothing but a row replaces "(error)".
 */
#include "tests/gmreport/archive_query.h"

#include <sqlite3.h>

namespace gm::gmreport::test {

std::string archive_query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string value = "(error)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    // Copied before finalize frees it.
    value = text ? reinterpret_cast<const char*>(text) : "(null)";
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

}  // namespace gm::gmreport::test
