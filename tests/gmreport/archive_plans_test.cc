// The SQLite store's reading queries use the archive's indexes: shown by
// EXPLAIN QUERY PLAN on an archive of 2,000 reports of 100 probes and 10
// meters, after ANALYZE, so the planner weighs real statistics. A filter
// written so that the planner cannot see it (`(?1 IS NULL OR
// probe_serial = ?1)`) reads "SCAN reports": every report, for a list of
// one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "gmreport/archive.h"
#include "gmreport/archive_queries.h"
#include "gmreport/report_reader.h"
#include "tests/gmreport/report_corpus.h"
#include "tests/support/temp_dir.h"

namespace gm::gmreport {
namespace {

constexpr std::size_t kReports = 2000;
constexpr std::size_t kProbes = 100;

class SqlitePlans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new TempDir("gmreport-plans");
    Failure failure;
    std::unique_ptr<Archive> archive =
        Archive::open(directory_->path("plans.sqlite"), Archive::Access::kWrite,
                      std::chrono::seconds(10), &failure);
    ASSERT_TRUE(archive) << failure.message;
    ASSERT_FALSE(archive->begin());
    for (std::size_t i = 0; i < kReports; ++i) {
      std::string bytes = test::numbered_report(i, kProbes).text();
      ReadResult read = parse_report(bytes, "r.dat");
      ASSERT_TRUE(read.report) << read.error.message();
      AddOutcome outcome;
      std::string meter = "bench-" + std::to_string(i % 10);
      ASSERT_FALSE(archive->add({*read.report, bytes, "r.dat", meter, ""}, &outcome));
    }
    ASSERT_FALSE(archive->commit());
    archive.reset();
    ASSERT_EQ(sqlite3_open(directory_->path("plans.sqlite").c_str(), &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db_, "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  static void TearDownTestSuite() {
    sqlite3_close(db_);
    delete directory_;
  }

  // The plan's lines, one a step, as EXPLAIN QUERY PLAN words them.
  static std::vector<std::string> plan(const ArchiveQuery& query) {
    sqlite3_stmt* statement = nullptr;
    std::string sql = "EXPLAIN QUERY PLAN " + query.sql;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    for (std::size_t i = 0; i < query.parameters.size(); ++i) {
      sqlite3_bind_text(statement, static_cast<int>(i + 1), query.parameters[i].c_str(), -1,
                        SQLITE_TRANSIENT);
    }
    std::vector<std::string> steps;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      steps.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
    }
    sqlite3_finalize(statement);
    return steps;
  }

  static TempDir* directory_;
  static sqlite3* db_;
};

TempDir* SqlitePlans::directory_ = nullptr;
sqlite3* SqlitePlans::db_ = nullptr;

std::string joined(const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& step : steps) text += step + "\n";
  return text;
}

bool has_step(const std::vector<std::string>& steps, const std::string& step) {
  for (const std::string& s : steps) {
    if (s == step) return true;
  }
  return false;
}

TEST_F(SqlitePlans, EachFilterSearchesItsIndex) {
  ReportFilter probe;
  probe.probe_serial = "2000007";
  ReportFilter channel;
  channel.meter = "bench-3";
  channel.channel = 1;
  channel.without_absent = true;
  ReportFilter meter_since;
  meter_since.meter = "bench-3";
  meter_since.since = "2000-01-01";
  // The steps SQLite's documentation of EXPLAIN QUERY PLAN words for an
  // index used with equality on its first columns, and for the key of
  // factors (its PRIMARY KEY, an automatic index on a rowid table).
  const char* kByProbe = "SEARCH reports USING INDEX reports_by_probe (probe_serial=?)";
  const char* kByChannel = "SEARCH reports USING INDEX reports_by_meter (meter=? AND channel=?)";
  const char* kByMeter = "SEARCH reports USING INDEX reports_by_meter (meter=?)";
  const char* kFactors =
      "SEARCH factors USING INDEX sqlite_autoindex_factors_1 (report_id=?) LEFT-JOIN";
  const struct {
    const char* what;
    ArchiveQuery query;
    std::vector<const char*> steps;
  } cases[] = {
      {"list --probe", list_query(SqlDialect::kSqlite, probe), {kByProbe}},
      {"list --meter --since", list_query(SqlDialect::kSqlite, meter_since), {kByMeter}},
      {"history --probe", list_factors_query(SqlDialect::kSqlite, probe), {kByProbe, kFactors}},
      {"history --meter --channel",
       list_factors_query(SqlDialect::kSqlite, channel),
       {kByChannel, kFactors}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> steps = plan(c.query);
    for (const char* step : c.steps) EXPECT_TRUE(has_step(steps, step)) << joined(steps);
    EXPECT_FALSE(has_step(steps, "SCAN reports")) << joined(steps);
  }
}

}  // namespace
}  // namespace gm::gmreport
