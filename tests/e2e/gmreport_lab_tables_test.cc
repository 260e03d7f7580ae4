// The README's query on the archive's tables, as a lab pastes it into its
// own SQL tool, on an archive that gmreport wrote: the tables are an
// interface, and the query must keep giving what the README says.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

std::string query_of_readme() {
  std::string readme = read_file(GM_SOURCE_DIR "/README.md");
  std::size_t section = readme.find("\n### The archive's tables\n");
  std::size_t open = readme.find("\n```sql\n", section);
  if (section == std::string::npos || open == std::string::npos) return {};
  open += 8;
  return readme.substr(open, readme.find("\n```\n", open) - open);
}

TEST(GmreportLabTables, TheReadmeQueryGivesAProbesDrift) {
  TempDir dir("gmreport-tables");
  write_archive_reports(dir);
  ChildResult add = run_gmreport({"archive", "add", "--db=lab.sqlite", "--meter=7400-0815",
                                  "1990.dat", "1991.dat", "1992.dat", "other.dat"},
                                 dir.path(), {{"TZ", "UTC"}});
  ASSERT_EQ(add.status, 0) << add.err;
  std::string sql = query_of_readme();
  ASSERT_NE(sql, "");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.path("lab.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  std::string rows;
  char* error = nullptr;
  auto collect = [](void* into, int columns, char** values, char**) {
    std::string& text = *static_cast<std::string*>(into);
    for (int i = 0; i < columns; ++i) text += std::string(i ? "|" : "") + values[i];
    text += "\n";
    return 0;
  };
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &error), SQLITE_OK) << error;
  sqlite3_free(error);
  sqlite3_close(db);
  // The factors written into the reports by write_archive_reports().
  EXPECT_EQ(rows,
            "1990-05-14T09:05:00+00:00|7400-0815|1|0.998100\n"
            "1991-05-20T10:00:00+00:00|7400-0815|1|0.998300\n"
            "1992-06-01T08:30:00+00:00|7400-0815|2|0.998300\n");
}

}  // namespace
}  // namespace gm::e2e
