// The PostgreSQL store's reading queries use the archive's indexes:
// EXPLAIN on a database of 2,000 reports of 100 probes and 10 meters
// (400,000 rows of factors), after ANALYZE, so the planner weighs real
// statistics rather than a table too small for an index to pay. history
// is one query: the reports through their index, each report's factors
// through their key.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <string>

#include "gmreport/archive.h"
#include "gmreport/archive_queries.h"
#include "gmreport/report_reader.h"
#include "tests/gmreport/report_corpus.h"
#include "tests/support/postgres_server.h"

namespace gm::gmreport {
namespace {

constexpr std::size_t kReports = 2000;
constexpr std::size_t kProbes = 100;

class PostgresPlans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PostgresServer& server = PostgresServer::shared();
    if (!server.running()) return;
    ::setenv("PGPASSFILE", server.passfile().c_str(), 1);
    connection_ = new std::string(server.create_database("plans"));
    Failure failure;
    std::unique_ptr<Archive> archive =
        Archive::open(*connection_, Archive::Access::kWrite, std::chrono::seconds(10), &failure);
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
  }
  static void TearDownTestSuite() { delete connection_; }

  void SetUp() override {
    if (connection_ == nullptr) {
      if (without_postgres_allowed()) GTEST_SKIP() << "GM_TEST_WITHOUT_POSTGRES=1";
      FAIL() << PostgresServer::shared().error();
    }
    conn_ = PQconnectdb(connection_->c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    PQclear(PQexec(conn_, "ANALYZE"));
  }
  void TearDown() override { PQfinish(conn_); }

  // EXPLAIN's text, a line a step, with the query's parameters bound as
  // the store binds them.
  std::string plan(const ArchiveQuery& query) {
    std::vector<const char*> values;
    for (const std::string& p : query.parameters) values.push_back(p.c_str());
    PGresult* result =
        PQexecParams(conn_, ("EXPLAIN " + query.sql).c_str(), static_cast<int>(values.size()),
                     nullptr, values.data(), nullptr, nullptr, 0);
    std::string text;
    if (PQresultStatus(result) != PGRES_TUPLES_OK) text = PQresultErrorMessage(result);
    for (int row = 0; row < PQntuples(result); ++row)
      text += PQgetvalue(result, row, 0) + std::string("\n");
    PQclear(result);
    return text;
  }

  static std::string* connection_;
  PGconn* conn_ = nullptr;
};

std::string* PostgresPlans::connection_ = nullptr;

TEST_F(PostgresPlans, EachFilterSearchesItsIndex) {
  ReportFilter probe;
  probe.probe_serial = "2000007";
  ReportFilter channel;
  channel.meter = "bench-3";
  channel.channel = 1;
  channel.without_absent = true;
  // The words of PostgreSQL's EXPLAIN for an index used with a condition
  // on its columns: "Index Scan using NAME", or a bitmap of it, "Bitmap
  // Index Scan on NAME", either with "Index Cond: (...)".
  const struct {
    const char* what;
    ArchiveQuery query;
    std::vector<std::string> names;  // each must be an index the plan searches
  } cases[] = {
      {"list --probe", list_query(SqlDialect::kPostgres, probe), {"reports_by_probe"}},
      {"history --probe",
       list_factors_query(SqlDialect::kPostgres, probe),
       {"reports_by_probe", "factors_pkey"}},
      // A tenth of the archive, where a plain join is hashed over all of
      // factors.
      {"history --meter --channel",
       list_factors_query(SqlDialect::kPostgres, channel),
       {"reports_by_meter", "factors_pkey"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = plan(c.query);
    for (const std::string& name : c.names) {
      bool searched = text.find("Index Scan using " + name) != std::string::npos ||
                      text.find("Index Scan on " + name) != std::string::npos ||
                      text.find("Index Only Scan using " + name) != std::string::npos;
      EXPECT_TRUE(searched) << name << "\n" << text;
    }
    EXPECT_EQ(text.find("Seq Scan on reports"), std::string::npos) << text;
    EXPECT_NE(text.find("Index Cond"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace gm::gmreport
