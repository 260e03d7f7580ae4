// history on an archive that began under the first schema and took new
// reports after its upgrade: the unloads of a probe and of a meter
// channel, with a factor that is not finite, a probe that changed channel
// and a channel left without a probe. The expected text follows the
// layout that gmreport/history.h gives, worked out by hand from the
// factors written into the reports: a change is (new - old) / 1.0 in ppm
// (the nominal factor is 1.0), the largest of each table, and a factor
// that became or stopped being non-finite outweighs any number.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmreport::test::report_sections;
using gmreport::test::ReportText;

// The factors a report of the corpus holds beside the built-in 1.000000:
// (section, pair) -> the text as written.
using Factors = std::map<std::pair<std::size_t, std::size_t>, std::string>;

ReportText with(ReportText text, const Factors& factors) {
  for (const auto& [where, factor] : factors) text.factor(where.first, where.second, factor);
  return text;
}

// The first schema and its rows as the first gmreport wrote them: the
// unload time without a zone (calibrated_at), added_at in UTC with "Z",
// no meter, and every pair of every table in factors, its text as
// written and its value, NULL when it is not finite.
constexpr const char* kFirstSchema = R"(
CREATE TABLE reports (
  id INTEGER PRIMARY KEY, sha256 TEXT NOT NULL UNIQUE, file_name TEXT NOT NULL,
  bytes BLOB NOT NULL, added_at TEXT NOT NULL, channel INTEGER NOT NULL,
  calibrated_at TEXT NOT NULL, channel_state TEXT NOT NULL, probe_model TEXT, probe_serial TEXT);
CREATE INDEX reports_by_probe ON reports (probe_serial, calibrated_at);
CREATE TABLE factors (
  report_id INTEGER NOT NULL REFERENCES reports (id) ON DELETE CASCADE,
  table_name TEXT NOT NULL, pair INTEGER NOT NULL, nominal REAL NOT NULL, factor REAL,
  factor_text TEXT NOT NULL, PRIMARY KEY (report_id, table_name, pair));
PRAGMA application_id = 1196249680;
PRAGMA user_version = 1;
)";

// The archive's names of the twelve sections, in file order.
const char* const kTableNames[] = {"probe_lin", "probe_freq", "chan_freq", "chan_match",
                                   "chan_rev",  "chan_lin1",  "chan_lin2", "chan_lin3",
                                   "chan_lin4", "chan_lin5",  "chan_lin6", "chan_lin7"};

struct FirstSchemaRow {
  std::string file_name, bytes, added_at, calibrated_at;
  Factors factors;
};

void exec(sqlite3* db, const std::string& sql, const std::vector<std::string>& values) {
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
  for (std::size_t i = 0; i < values.size(); ++i) {
    int index = static_cast<int>(i + 1);
    if (values[i] == "NULL") {
      sqlite3_bind_null(statement, index);
    } else {
      sqlite3_bind_text(statement, index, values[i].data(), static_cast<int>(values[i].size()),
                        SQLITE_TRANSIENT);
    }
  }
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(statement);
}

// sha256 only has to be unique here: nothing reads it back.
void write_first_schema_archive(const std::string& path, const std::vector<FirstSchemaRow>& rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kFirstSchema, nullptr, nullptr, nullptr), SQLITE_OK);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const FirstSchemaRow& row = rows[r];
    std::string id = std::to_string(r + 1);
    exec(db,
         "INSERT INTO reports (id, sha256, file_name, bytes, added_at, channel, calibrated_at, "
         "channel_state, probe_model, probe_serial) VALUES (?1, ?2, ?3, CAST(?4 AS BLOB), ?5, 1, "
         "?6, 'probe', 'HPT-4812A', '1042387')",
         {id, "digest" + id, row.file_name, row.bytes, row.added_at, row.calibrated_at});
    for (std::size_t s = 0; s < report_sections().size(); ++s) {
      const auto& nominals = report_sections()[s].nominals;
      for (std::size_t k = 0; k < nominals.size(); ++k) {
        auto given = row.factors.find({s, k});
        std::string text = given == row.factors.end() ? "1.000000" : given->second;
        bool finite = text != "nan" && text != "inf" && text != "-inf";
        exec(db,
             "INSERT INTO factors (report_id, table_name, pair, nominal, factor, factor_text) "
             "VALUES (?1, ?2, ?3, CAST(?4 AS REAL), CAST(?5 AS REAL), ?6)",
             {id, kTableNames[s], std::to_string(k), nominals[k], finite ? text : "NULL", text});
      }
    }
  }
  sqlite3_close(db);
}

TEST(GmreportHistory, AnArchiveFromTheFirstSchemaAndAfter) {
  TempDir dir("gmreport-history");
  const Environment utc = {{"TZ", "UTC"}};
  Factors may90 = {{{0, 0}, "0.998100"}, {{3, 2}, "1.000430"}};
  Factors jan91 = {{{0, 0}, "0.998100"}, {{0, 3}, "nan"}, {{3, 2}, "1.000430"}};
  Factors may91 = {{{0, 0}, "0.998300"}, {{0, 1}, "0.999950"}, {{3, 2}, "1.000430"}};
  Factors jun92 = {{{0, 0}, "0.998300"}, {{0, 1}, "0.999950"}, {{3, 2}, "1.000400"}};
  Factors jan92 = {{{3, 2}, "1.000400"}};
  write_first_schema_archive(
      dir.path("lab.sqlite"),
      {{"old1.dat", with(ReportText(), may90).text(), "2026-01-02T03:04:05Z", "1990-05-14T09:05",
        may90},
       {"old2.dat", with(ReportText().date("DATE 01-10-1991   TIME 08:00"), jan91).text(),
        "2026-01-03T10:00:00Z", "1991-01-10T08:00", jan91}});
  dir.write("1991.dat", with(ReportText().date("DATE 05-20-1991   TIME 10:00"), may91).text());
  dir.write("1992.dat",
            with(ReportText().channel('2').date("DATE 06-01-1992   TIME 08:30"), jun92).text());
  dir.write("noprobe.dat",
            with(ReportText().no_probe().date("DATE 01-01-1992   TIME 12:00"), jan92).text());
  ChildResult add = run_gmreport({"archive", "add", "--db=lab.sqlite", "--meter=7400-0815",
                                  "1991.dat", "1992.dat", "noprobe.dat"},
                                 dir.path(), utc);
  ASSERT_EQ(add.status, 0) << add.err;

  const struct {
    std::vector<std::string> options;
    const char* text;
  } cases[] = {
      {{"--probe=1042387"},
       "probe HPT-4812A, serial 1042387: 4 unloads, changes from the unload before\n"
       "id 1  unloaded 1990-05-14T09:05:00+00:00  meter unknown  channel 1  old1.dat\n"
       "id 2  unloaded 1991-01-10T08:00:00+00:00  meter unknown  channel 1  old2.dat\n"
       "  PROBE LINEARITY FACTORS                 not finite at 21000.0\n"
       "  PROBE FREQUENCY FACTORS                 0 ppm\n"
       "id 3  unloaded 1991-05-20T10:00:00+00:00  meter 7400-0815  channel 1  1991.dat\n"
       "  PROBE LINEARITY FACTORS                 not finite at 21000.0\n"
       "  PROBE FREQUENCY FACTORS                 0 ppm\n"
       "id 4  unloaded 1992-06-01T08:30:00+00:00  meter 7400-0815  channel 2  1992.dat\n"
       "  PROBE LINEARITY FACTORS                 0 ppm\n"
       "  PROBE FREQUENCY FACTORS                 0 ppm\n"},
      // One table alone.
      {{"--probe=1042387", "--table=probe_lin"},
       "probe HPT-4812A, serial 1042387: 4 unloads, changes from the unload before\n"
       "id 1  unloaded 1990-05-14T09:05:00+00:00  meter unknown  channel 1  old1.dat\n"
       "id 2  unloaded 1991-01-10T08:00:00+00:00  meter unknown  channel 1  old2.dat\n"
       "  PROBE LINEARITY FACTORS                 not finite at 21000.0\n"
       "id 3  unloaded 1991-05-20T10:00:00+00:00  meter 7400-0815  channel 1  1991.dat\n"
       "  PROBE LINEARITY FACTORS                 not finite at 21000.0\n"
       "id 4  unloaded 1992-06-01T08:30:00+00:00  meter 7400-0815  channel 2  1992.dat\n"
       "  PROBE LINEARITY FACTORS                 0 ppm\n"},
      {{"--meter=7400-0815", "--channel=1", "--table=chan_match"},
       "meter 7400-0815, channel 1: 2 unloads, changes from the unload before\n"
       "id 3  unloaded 1991-05-20T10:00:00+00:00  probe HPT-4812A 1042387  1991.dat\n"
       "id 5  unloaded 1992-01-01T12:00:00+00:00  no probe  noprobe.dat\n"
       "  METER RANGE MATCHING FACTORS            -30 ppm at 300.0\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"history", "--db=lab.sqlite"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(arguments.back());
    ChildResult history = run_gmreport(arguments, dir.path(), utc);
    EXPECT_EQ(history.status, 0) << history.err;
    EXPECT_EQ(history.err, "");
    EXPECT_EQ(history.out, c.text);
  }
}

// A lab edits the tables with its own tools; history reads its factors
// from them, so a report whose rows no longer make its tables is named,
// not shown with a table cut short or a pair left out.
TEST(GmreportHistory, FactorsALabBrokeAreRefusedByTheirReport) {
  const struct {
    const char* sql;
    const char* error;
  } cases[] = {
      {"DELETE FROM factors WHERE report_id = 2 AND table_name = 'chan_rev' AND pair = 6",
       "its factors of chan_rev are not pairs 0 to 6, once each and in order"},
      {"DELETE FROM factors WHERE report_id = 2",
       "its factors of probe_lin are not pairs 0 to 38, once each and in order"},
      {"UPDATE factors SET factor_text = '0.9981' WHERE report_id = 2 AND table_name = "
       "'probe_lin' AND pair = 3",
       "its factors hold 'probe_lin' pair 3 '0.9981', which is no factor of a report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TempDir dir("gmreport-history");
    dir.write("a.dat", ReportText().text());
    dir.write("b.dat", ReportText().date("DATE 05-20-1991   TIME 10:00").text());
    ASSERT_EQ(
        run_gmreport({"archive", "add", "--db=lab.sqlite", "a.dat", "b.dat"}, dir.path()).status,
        0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.path("lab.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ChildResult history =
        run_gmreport({"history", "--db=lab.sqlite", "--probe=1042387"}, dir.path());
    EXPECT_EQ(history.status, 65);
    EXPECT_EQ(history.out, "");
    EXPECT_EQ(history.err, "gmreport: archive entry 2 in lab.sqlite does not read as a report: " +
                               std::string(c.error) + "\n");
  }
}

}  // namespace
}  // namespace gm::e2e
