// The archive through the built gmreport on both stores, an SQLite file
// and a PostgreSQL database of a server these tests start: one table of
// cases, the same output and statuses from each; copying between them;
// and what only a shared server meets: benches adding at once, a server
// that goes away during an add, a refused password, no server, and a
// database of another program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/built_program.h"
#include "tests/support/file_text.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmreport::test::ReportText;

enum class Store { kSqlite, kPostgres };

// The server of this test program, or nullptr when it did not start.
PostgresServer* running_server() {
  PostgresServer& server = PostgresServer::shared();
  return server.running() ? &server : nullptr;
}

// Without a server a test fails (and its body does not run), unless the
// machine is declared to have none.
#define SKIP_OR_FAIL_WITHOUT_POSTGRES()                                           \
  do {                                                                            \
    if (without_postgres_allowed()) GTEST_SKIP() << "GM_TEST_WITHOUT_POSTGRES=1"; \
    FAIL() << PostgresServer::shared().error();                                   \
  } while (false)

std::string new_database_name() {
  static int next = 0;
  return "archive" + std::to_string(++next);
}

// An archive of one kind in a directory of its own, and gmreport run on it.
class ArchiveOn {
 public:
  ArchiveOn(Store store, const TempDir& dir) : dir_(dir) {
    if (store == Store::kSqlite) {
      location_ = dir.path("archive.sqlite");
      where_ = location_;
      ready_ = true;
      return;
    }
    server_ = running_server();
    if (server_ == nullptr) return;
    database_ = new_database_name();
    location_ = server_->create_database(database_);
    where_ = "database " + database_ + " (host " + server_->socket_directory() + ", port 5432)";
    ready_ = true;
  }

  bool ready() const { return ready_; }
  const std::string& location() const { return location_; }
  const std::string& where() const { return where_; }
  const std::string& database() const { return database_; }
  PostgresServer* server() const { return server_; }

  // The bench's environment: a fixed zone, the server's passfile, no
  // archive or meter of the person testing.
  Environment environment(const Environment& extra = {}) const {
    Environment env = {{"TZ", "UTC0"}, {"GM_ARCHIVE", ""}, {"GM_METER", ""}};
    if (server_ != nullptr) env.push_back({"PGPASSFILE", server_->passfile()});
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  ChildResult run(std::vector<std::string> args, const Environment& extra = {}) const {
    args.push_back("--db=" + location_);
    return run_gmreport(args, dir_.path(), environment(extra));
  }

 private:
  const TempDir& dir_;
  std::string location_, where_, database_;
  PostgresServer* server_ = nullptr;
  bool ready_ = false;
};

class ArchiveStores : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    write_archive_reports(dir_);
    if (!archive_.ready()) SKIP_OR_FAIL_WITHOUT_POSTGRES();
  }

  TempDir dir_{"gmreport-stores"};
  ArchiveOn archive_{GetParam(), dir_};
};

// The SHA-256 of a file, as coreutils' sha256sum gives it.
std::string gmreport_sha256(const std::string& path) {
  return run_child({"sha256sum", path}).out.substr(0, 64);
}

std::string replaced(std::string text, const std::string& word, const std::string& by) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
    text.replace(at, word.size(), by);
    at += by.size();
  }
  return text;
}

TEST_P(ArchiveStores, AddListExportAndHistory) {
  // Expected texts written by hand; {where} is how the store names itself.
  const struct {
    std::vector<std::string> args;
    Environment environment;
    int status;
    std::string out;
    std::string err;
  } steps[] = {
      // Added out of date order, on meter 7400-A.
      {{"archive", "add", "--meter=7400-A", "1992.dat", "1990.dat", "other.dat"},
       {},
       0,
       "added 1992.dat as id 1\nadded 1990.dat as id 2\nadded other.dat as id 3\n",
       ""},
      // The probe moved to meter 7400-B, named by the bench's setting.
      {{"archive", "add", "1990.dat", "1991.dat"},
       {{"GM_METER", "7400-B"}},
       0,
       "1990.dat is already stored as id 2 (same bytes); nothing added\n"
       "added 1991.dat as id 4\n",
       ""},
      {{"archive", "list"},
       {},
       0,
       "ID    METER         CH  PROBE               SERIAL      UNLOADED                   FILE\n"
       "2     7400-A        1   HPT-4812A           1042387     1990-05-14T09:05:00+00:00  "
       "1990.dat\n"
       "3     7400-A        1   HPS-71              5           1990-05-14T09:05:00+00:00  "
       "other.dat\n"
       "4     7400-B        1   HPT-4812A           1042387     1991-05-20T10:00:00+00:00  "
       "1991.dat\n"
       "1     7400-A        2   HPT-4812A           1042387     1992-06-01T08:30:00+00:00  "
       "1992.dat\n",
       ""},
      {{"archive", "list", "--probe=1042387", "--since=1991-05-20"},
       {},
       0,
       "ID    METER         CH  PROBE               SERIAL      UNLOADED                   FILE\n"
       "4     7400-B        1   HPT-4812A           1042387     1991-05-20T10:00:00+00:00  "
       "1991.dat\n"
       "1     7400-A        2   HPT-4812A           1042387     1992-06-01T08:30:00+00:00  "
       "1992.dat\n",
       ""},
      {{"archive", "list", "--meter=7400-B"},
       {},
       0,
       "ID    METER         CH  PROBE               SERIAL      UNLOADED                   FILE\n"
       "4     7400-B        1   HPT-4812A           1042387     1991-05-20T10:00:00+00:00  "
       "1991.dat\n",
       ""},
      {{"archive", "list", "--meter=7100-X"}, {}, 0, "", ""},
      {{"archive", "export", "9"},
       {},
       66,
       "",
       "gmreport: no report with id 9 in {where}; archive list shows the ids\n"},
      // A probe's history: its own tables, and where each unload was made.
      {{"history", "--probe=1042387", "--table=probe_lin"},
       {},
       0,
       "probe HPT-4812A, serial 1042387: 3 unloads, changes from the unload before\n"
       "id 2  unloaded 1990-05-14T09:05:00+00:00  meter 7400-A  channel 1  1990.dat\n"
       "id 4  unloaded 1991-05-20T10:00:00+00:00  meter 7400-B  channel 1  1991.dat\n"
       "  PROBE LINEARITY FACTORS                 +200 ppm at 30000.0\n"
       "id 1  unloaded 1992-06-01T08:30:00+00:00  meter 7400-A  channel 2  1992.dat\n"
       "  PROBE LINEARITY FACTORS                 0 ppm\n",
       ""},
      // A meter channel's history: the meter's tables, and which probe was on it.
      {{"history", "--meter=7400-A", "--channel=1", "--table=chan_match"},
       {},
       0,
       "meter 7400-A, channel 1: 2 unloads, changes from the unload before\n"
       "id 2  unloaded 1990-05-14T09:05:00+00:00  probe HPT-4812A 1042387  1990.dat\n"
       "id 3  unloaded 1990-05-14T09:05:00+00:00  probe HPS-71 5  other.dat\n"
       "  METER RANGE MATCHING FACTORS            -430 ppm at 300.0\n",
       ""},
      {{"history", "--probe=77"}, {}, 66, "", "gmreport: no report of probe 77 in {where}\n"},
      {{"history", "--meter=7400-B", "--channel=2"},
       {},
       66,
       "",
       "gmreport: no report of meter 7400-B channel 2 in {where}\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.args[0] + " " + step.args[1] + " " + step.args.back());
    ChildResult result = archive_.run(step.args, step.environment);
    EXPECT_EQ(result.status, step.status);
    EXPECT_EQ(result.out, step.out);
    EXPECT_EQ(result.err, replaced(step.err, "{where}", archive_.where()));
  }
  ChildResult exported = archive_.run({"archive", "export", "4"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out, read_file(dir_.path("1991.dat")));
}

TEST_P(ArchiveStores, ListAndHistoryAsJson) {
  ASSERT_EQ(archive_.run({"archive", "add", "--meter=7400-A", "1990.dat", "1991.dat"}).status, 0);
  ChildResult list = archive_.run({"archive", "list", "--format=json", "--since=1991-01-01"});
  ASSERT_EQ(list.status, 0) << list.err;
  nlohmann::json rows = nlohmann::json::parse(list.out);
  ASSERT_EQ(rows.size(), 1u);
  nlohmann::json row = rows[0];
  // The time of adding is now, in the bench's zone (UTC here).
  EXPECT_TRUE(std::regex_match(row["added"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)")))
      << row["added"];
  row.erase("added");
  EXPECT_EQ(row, nlohmann::json::parse(R"({
    "id": 2, "meter": "7400-A", "channel": 1, "channel_state": "probe",
    "probe_model": "HPT-4812A", "probe_serial": "1042387",
    "unloaded": "1991-05-20T10:00:00+00:00", "file": "1991.dat",
    "sha256": ")" + gmreport_sha256(dir_.path("1991.dat")) +
                                       R"("})"));

  ChildResult history = archive_.run({"history", "--probe=1042387", "--format=json"});
  ASSERT_EQ(history.status, 0) << history.err;
  nlohmann::json doc = nlohmann::json::parse(history.out);
  EXPECT_EQ(doc["probe_serial"], "1042387");
  ASSERT_EQ(doc["unloads"].size(), 2u);
  EXPECT_FALSE(doc["unloads"][0].contains("changes"));
  // 0.998100 to 0.998300 at 30000.0 (+200 ppm), 1.0 to 0.999950 at the next (-50).
  EXPECT_EQ(doc["unloads"][1]["changes"], nlohmann::json::parse(R"({
              "probe_lin": {"ppm": 200.0, "at": 30000.0, "not_finite": false},
              "probe_freq": {"ppm": 0.0, "at": null, "not_finite": false}})"));
  EXPECT_EQ(doc["unloads"][1]["meter"], "7400-A");
}

// Two benches in different zones unload the probe an hour apart on one
// day: the list and the history follow the moments, not the clock texts.
// 11:00 an hour east of UTC is 10:00 UTC, half an hour before 10:30 UTC.
TEST_P(ArchiveStores, UnloadsFromBenchesInOtherZonesAreInTimeOrder) {
  dir_.write("west.dat", ReportText().date("DATE 03-02-2027   TIME 10:30").text());
  dir_.write("east.dat",
             ReportText().date("DATE 03-02-2027   TIME 11:00").factor(0, 0, "0.998100").text());
  ASSERT_EQ(archive_.run({"archive", "add", "--meter=7400-W", "west.dat"}).status, 0);
  ASSERT_EQ(
      archive_.run({"archive", "add", "--meter=7400-E", "east.dat"}, {{"TZ", "XST-1"}}).status, 0);
  ChildResult list = archive_.run({"archive", "list", "--format=json"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::vector<std::string> files;
  for (const nlohmann::json& row : nlohmann::json::parse(list.out)) files.push_back(row["file"]);
  EXPECT_EQ(files, (std::vector<std::string>{"east.dat", "west.dat"}));

  ChildResult history = archive_.run({"history", "--probe=1042387", "--format=json"});
  ASSERT_EQ(history.status, 0) << history.err;
  nlohmann::json unloads = nlohmann::json::parse(history.out)["unloads"];
  ASSERT_EQ(unloads.size(), 2u);
  EXPECT_EQ(unloads[0]["unloaded"], "2027-03-02T11:00:00+01:00");
  // From 0.998100 back to 1.000000 at 30000.0: +1900 ppm.
  EXPECT_EQ(unloads[1]["changes"]["probe_lin"]["ppm"], 1900.0);
}

TEST_P(ArchiveStores, CopyKeepsBytesHashesAndTimesAndSkipsWhatIsThere) {
  Store other = GetParam() == Store::kSqlite ? Store::kPostgres : Store::kSqlite;
  ArchiveOn there(other, dir_);
  if (!there.ready()) SKIP_OR_FAIL_WITHOUT_POSTGRES();
  // The bench adds an hour east of UTC; the copy runs in UTC, as a lab's
  // server often does, and must keep the times the bench stored.
  Environment bench = {{"TZ", "XST-1"}};
  ASSERT_EQ(
      archive_.run({"archive", "add", "--meter=7400-A", "1992.dat", "1990.dat"}, bench).status, 0);
  ASSERT_EQ(archive_.run({"archive", "add", "other.dat"}, bench).status, 0);
  ASSERT_EQ(there.run({"archive", "add", "1990.dat"}).status, 0);

  Environment env = archive_.environment(there.environment());
  ChildResult copy =
      run_gmreport({"archive", "copy", "--db=" + archive_.location(), "--to=" + there.location()},
                   dir_.path(), env);
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out, "copied 2 of 3 reports to " + there.where() + " (1 already there)\n");
  ChildResult again =
      run_gmreport({"archive", "copy", "--db=" + archive_.location(), "--to=" + there.location()},
                   dir_.path(), env);
  EXPECT_EQ(again.out, "copied 0 of 3 reports to " + there.where() + " (3 already there)\n");

  auto by_hash = [](const ChildResult& list) {
    std::map<std::string, nlohmann::json> rows;
    for (nlohmann::json row : nlohmann::json::parse(list.out)) {
      row.erase("id");
      rows[row["sha256"]] = row;
    }
    return rows;
  };
  auto from = by_hash(archive_.run({"archive", "list", "--format=json"}));
  auto to = by_hash(there.run({"archive", "list", "--format=json"}));
  EXPECT_EQ(to.size(), 3u);
  for (auto& [hash, row] : from) {
    SCOPED_TRACE(row["file"]);
    EXPECT_TRUE(row["unloaded"].get<std::string>().ends_with("+01:00")) << row["unloaded"];
    if (row["file"] == "1990.dat") {
      EXPECT_EQ(to[hash]["meter"], nullptr);  // the one that was there stays as it was
    } else {
      EXPECT_EQ(to[hash], row);  // meter, times, names and the hash itself
    }
  }
  ChildResult list = there.run({"archive", "list", "--format=json", "--probe=5"});
  long long id = nlohmann::json::parse(list.out)[0]["id"];
  EXPECT_EQ(there.run({"archive", "export", std::to_string(id)}).out,
            read_file(dir_.path("other.dat")));
}

// Eight benches add to an archive that does not exist yet, all started at
// once, so that several of them find it new and make its schema together.
// The fault this guards against (an opening that answered "locked" at
// once while another bench made the schema) showed in about a third of
// such races, so the race is run often enough that it cannot hide.
TEST_P(ArchiveStores, EightBenchesCreatingTheArchiveAtOnceAllStoreTheirReports) {
  constexpr int kBenches = 8;
  const int races = GetParam() == Store::kSqlite ? 40 : 10;
  for (int race = 0; race < races; ++race) {
    SCOPED_TRACE("race " + std::to_string(race));
    TempDir dir("gmreport-race");
    write_archive_reports(dir);
    ArchiveOn fresh(GetParam(), dir);
    ASSERT_TRUE(fresh.ready());
    // Each bench its own report, and all of them the same 1990.dat.
    std::vector<pid_t> benches;
    std::vector<std::FILE*> outputs, errors;
    ChildSetup setup;
    setup.directory = dir.path();
    setup.environment = fresh.environment();
    for (int b = 0; b < kBenches; ++b) {
      std::string own = "bench" + std::to_string(b) + ".dat";
      dir.write(own, ReportText().factor(0, 0, "0.99000" + std::to_string(b)).text());
      outputs.push_back(std::tmpfile());
      errors.push_back(std::tmpfile());
      benches.push_back(start_child({built_program("gmreport"), "archive", "add",
                                     "--db=" + fresh.location(), own, "1990.dat"},
                                    setup, fileno(outputs.back()), fileno(errors.back())));
    }
    int added_1990 = 0;
    for (int b = 0; b < kBenches; ++b) {
      SCOPED_TRACE("bench " + std::to_string(b));
      int status = wait_child(benches[b]);
      std::string out = contents_of(outputs[b]);
      EXPECT_EQ(status, 0) << contents_of(errors[b]);
      if (status != 0) continue;
      std::istringstream lines(out);
      std::string own_line, common_line;
      std::getline(lines, own_line);
      std::getline(lines, common_line);
      EXPECT_TRUE(own_line.starts_with("added bench" + std::to_string(b) + ".dat as id ")) << out;
      if (common_line.starts_with("added 1990.dat as id ")) {
        ++added_1990;
      } else {
        EXPECT_TRUE(common_line.starts_with("1990.dat is already stored as id ")) << out;
      }
    }
    EXPECT_EQ(added_1990, 1);
    ChildResult list = fresh.run({"archive", "list", "--format=json"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::multiset<std::string> files;
    for (const nlohmann::json& row : nlohmann::json::parse(list.out)) files.insert(row["file"]);
    EXPECT_EQ(files, (std::multiset<std::string>{"1990.dat", "bench0.dat", "bench1.dat",
                                                 "bench2.dat", "bench3.dat", "bench4.dat",
                                                 "bench5.dat", "bench6.dat", "bench7.dat"}));
    if (HasFailure()) return;  // one failed race says it all
  }
}

INSTANTIATE_TEST_SUITE_P(BothStores, ArchiveStores,
                         ::testing::Values(Store::kSqlite, Store::kPostgres),
                         [](const ::testing::TestParamInfo<Store>& store) {
                           return store.param == Store::kSqlite ? "Sqlite" : "Postgres";
                         });

class PostgresArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    write_archive_reports(dir_);
    if (!archive_.ready()) SKIP_OR_FAIL_WITHOUT_POSTGRES();
    server_ = archive_.server();
  }
  std::string query(const std::string& sql) { return server_->query(archive_.database(), sql); }

  TempDir dir_{"gmreport-postgres"};
  ArchiveOn archive_{Store::kPostgres, dir_};
  PostgresServer* server_ = nullptr;
};

TEST_F(PostgresArchive, EightBenchesAddingAtOnceStoreEveryReportExactlyOnce) {
  // 100 reports; bench b adds 50 of them, starting at 12 * b, the odd
  // benches in reverse order, so that benches wait for and run into
  // each other's transactions.
  constexpr int kReports = 100, kBenches = 8, kEach = 50;
  // "rN.dat", appended: GCC 12's false -Wrestrict at -O3 trips on
  // "r" + std::string&&.
  auto report_name = [](int r) {
    std::string name = "r";
    name += std::to_string(r);
    name += ".dat";
    return name;
  };
  for (int r = 0; r < kReports; ++r) {
    char factor[16];
    std::snprintf(factor, sizeof factor, "0.99%04d", r);
    dir_.write(report_name(r), ReportText().factor(0, 0, factor).text());
  }
  std::vector<pid_t> benches;
  std::vector<std::FILE*> outputs;
  ChildSetup setup;
  setup.directory = dir_.path();
  setup.environment = archive_.environment();
  for (int b = 0; b < kBenches; ++b) {
    std::vector<std::string> argv = {built_program("gmreport"), "archive", "add",
                                     "--db=" + archive_.location()};
    for (int k = 0; k < kEach; ++k) {
      int r = (12 * b + (b % 2 == 0 ? k : kEach - 1 - k)) % kReports;
      argv.push_back(report_name(r));
    }
    outputs.push_back(std::tmpfile());
    benches.push_back(start_child(argv, setup, fileno(outputs.back()), fileno(outputs.back())));
  }
  std::map<std::string, std::set<std::string>> ids_of;  // file -> ids it was given
  std::map<std::string, int> added_times;
  const std::regex added(R"(added (\S+) as id (\d+))");
  const std::regex known(R"((\S+) is already stored as id (\d+) \(same bytes\); nothing added)");
  for (int b = 0; b < kBenches; ++b) {
    EXPECT_EQ(wait_child(benches[b]), 0) << "bench " << b;
    std::istringstream out(contents_of(outputs[b]));
    std::smatch m;
    for (std::string line; std::getline(out, line);) {
      if (std::regex_match(line, m, added)) {
        ++added_times[m[1]];
      } else if (!std::regex_match(line, m, known)) {
        ADD_FAILURE() << "bench " << b << " said: " << line;
        continue;
      }
      ids_of[m[1]].insert(m[2]);
    }
  }
  // Every report added by exactly one bench, and known to all by one id.
  EXPECT_EQ(ids_of.size(), static_cast<std::size_t>(kReports));
  for (const auto& [file, ids] : ids_of) {
    EXPECT_EQ(ids.size(), 1u) << file;
    EXPECT_EQ(added_times[file], 1) << file;
  }
  EXPECT_EQ(query("SELECT count(*) FROM reports"), "100");
  EXPECT_EQ(query("SELECT count(DISTINCT sha256) FROM reports"), "100");
  EXPECT_EQ(query("SELECT count(*) FROM factors"), std::to_string(100 * 187));
}

TEST_F(PostgresArchive, AServerStoppedDuringAnAddStoresNothingOfIt) {
  ASSERT_EQ(archive_.run({"archive", "add", "1990.dat"}).status, 0);
  // The test's own session holds, uncommitted, a row with the bytes of
  // the second file: gmreport stores the first, then waits on that row.
  std::string conninfo =
      server_->connection(archive_.database()) + " passfile=" + server_->passfile();
  PGconn* holder = PQconnectdb(conninfo.c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  std::string hold_sql =
      "BEGIN; INSERT INTO reports (sha256, file_name, bytes, added_at, channel, unloaded_at, "
      "channel_state) VALUES ('" +
      gmreport_sha256(dir_.path("1992.dat")) + "', 'held', '\\x00', 'x', 1, 'x', 'probe')";
  PGresult* held = PQexec(holder, hold_sql.c_str());
  ASSERT_EQ(PQresultStatus(held), PGRES_COMMAND_OK) << PQresultErrorMessage(held);
  PQclear(held);
  ChildSetup setup;
  setup.directory = dir_.path();
  setup.environment = archive_.environment();
  std::FILE* err = std::tmpfile();
  pid_t add = start_child({built_program("gmreport"), "archive", "add",
                           "--db=" + archive_.location(), "1991.dat", "1992.dat"},
                          setup, -1, fileno(err));
  bool waiting = false;
  for (int i = 0; i < 500 && !waiting; ++i) {
    waiting = query("SELECT count(*) FROM pg_locks WHERE NOT granted") != "0";
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting) << "gmreport never waited on the held row";
  ASSERT_TRUE(server_->stop());
  int status = wait_child(add);
  PQfinish(holder);
  ASSERT_TRUE(server_->start()) << server_->error();

  EXPECT_EQ(status, 69);
  std::string said = contents_of(err);
  EXPECT_TRUE(
      said.starts_with("gmreport: lost the connection to archive " + archive_.where() + ": "))
      << said;
  EXPECT_TRUE(said.ends_with("\ngmreport: nothing was added to " + archive_.where() + "\n"))
      << said;
  EXPECT_EQ(query("SELECT string_agg(file_name, ',') FROM reports"), "1990.dat");
  EXPECT_EQ(query("SELECT count(*) FROM factors"), "187");
  // (A server that stopped at once skips a few ids: its sequences run ahead.)
  EXPECT_TRUE(
      archive_.run({"archive", "add", "1991.dat"}).out.starts_with("added 1991.dat as id "));
}

// The twin of the SQLite archive's write-lock test: another session holds
// the reports table against writers (readers may go on, as under SQLite's
// write lock), and an add told --wait=0 gives up at once. PostgreSQL's
// lock_timeout 0 means no limit at all, so this is where such a mix-up
// would wait for ever; the bound below only keeps the test from hanging.
TEST_F(PostgresArchive, AnotherProgramHoldingTheWriteLockWithWaitZero) {
  ASSERT_EQ(archive_.run({"archive", "add", "1990.dat"}).status, 0);
  std::string conninfo =
      server_->connection(archive_.database()) + " passfile=" + server_->passfile();
  PGconn* holder = PQconnectdb(conninfo.c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  PGresult* held = PQexec(holder, "BEGIN; LOCK TABLE reports IN EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(held), PGRES_COMMAND_OK) << PQresultErrorMessage(held);
  PQclear(held);

  ChildSetup setup;
  setup.directory = dir_.path();
  setup.environment = archive_.environment();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  pid_t add = start_child({built_program("gmreport"), "archive", "add",
                           "--db=" + archive_.location(), "--wait=0", "1991.dat"},
                          setup, fileno(out), fileno(err));
  int status = -1;
  for (int i = 0; i < 600 && waitpid(add, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!WIFEXITED(status)) {
    kill(add, SIGKILL);
    wait_child(add);
    PQfinish(holder);
    FAIL() << "gmreport --wait=0 still waited for the lock after a minute";
  }
  EXPECT_EQ(WEXITSTATUS(status), 75);
  EXPECT_EQ(contents_of(out), "");
  EXPECT_EQ(contents_of(err), "gmreport: archive " + archive_.where() +
                                  " is locked by another program (waited 0 s); try again when "
                                  "it has finished\ngmreport: nothing was added to " +
                                  archive_.where() + "\n");
  // Readers are not held up by it.
  EXPECT_EQ(archive_.run({"archive", "list", "--wait=0"}).status, 0);
  PQfinish(holder);  // its transaction and lock end with the session

  ChildResult after = archive_.run({"archive", "add", "1991.dat"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(query("SELECT count(*) FROM reports"), "2");
}

TEST_F(PostgresArchive, ConnectionsThatFailNameTheServerAndNeverThePassword) {
  std::string wrong_passfile = dir_.write("wrong.pgpass", "*:*:*:gmtest:Not-The-Password\n");
  chmod(wrong_passfile.c_str(), 0600);
  std::string service_file = dir_.write("services.conf", "[lab]\nhost=/nowhere\n");
  std::string socket = server_->socket_directory();
  std::string on_socket =
      "connection to server on socket \"" + socket + "/.s.PGSQL.5432\" failed: ";
  const struct {
    const char* what;
    Environment environment;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {"a wrong password in the passfile",
       {{"PGPASSFILE", wrong_passfile}},
       {"archive", "list", "--db=" + archive_.location()},
       69,
       "gmreport: cannot connect to archive " + archive_.where() + ": " + on_socket +
           "FATAL:  password authentication failed for user \"gmtest\"; password retrieved "
           "from file \"" +
           wrong_passfile + "\"\n"},
      {"a wrong password in the bench's setting",
       {{"GM_ARCHIVE",
         "postgresql://gmtest:Not-The-Password@/" + archive_.database() + "?host=" + socket}},
       {"archive", "list"},
       69,
       "gmreport: cannot connect to archive " + archive_.where() + ": " + on_socket +
           "FATAL:  password authentication failed for user \"gmtest\"\n"},
      {"a password on the command line",
       {},
       {"archive", "add", "1990.dat",
        "--db=postgresql://gmtest:Not-The-Password@/x?host=" + socket},
       64,
       "gmreport: --db holds a password, which ps shows to every user; put it in ~/.pgpass (or "
       "the file PGPASSFILE names) or a service file\n"},
      {"a password in the archive to copy into",
       {},
       {"archive", "copy", "--db=a.sqlite",
        "--to=host=" + socket + " dbname=x password=Not-The-Password"},
       64,
       "gmreport: --to holds a password, which ps shows to every user; put it in ~/.pgpass (or "
       "the file PGPASSFILE names) or a service file\n"},
      // libpq quotes the string, or the token, it could not read.
      {"a setting with a password that does not read",
       {{"GM_ARCHIVE", "postgresql://gmtest:Not-The-Password@[" + socket + "/x"}},
       {"archive", "list"},
       64,
       "gmreport: the archive's connection string does not read: end of string reached when "
       "looking for matching \"]\" in IPv6 host address in URI: [not shown]\n"},
      {"a password with a broken %-escape",
       {{"GM_ARCHIVE", "postgresql://gmtest:Not-The-Password%zz@/x"}},
       {"archive", "list"},
       64,
       "gmreport: the archive's connection string does not read: invalid percent-encoded token: "
       "[not shown]\n"},
      {"a misspelt option, which is named",
       {{"GM_ARCHIVE", "postgresql://gmtest:Not-The-Password@/x?hots=" + socket}},
       {"archive", "list"},
       64,
       "gmreport: the archive's connection string does not read: invalid URI query parameter: "
       "\"hots\"\n"},
      {"a misspelt first keyword before a password",
       {{"GM_ARCHIVE", "hots=" + socket + " password=Not-The-Password"}},
       {"archive", "list"},
       64,
       "gmreport: the archive's connection string does not read: invalid connection option "
       "\"hots\"\n"},
      {"a service no service file defines",
       {{"GM_ARCHIVE", "service=gm-test-undefined"}, {"PGSERVICEFILE", service_file}},
       {"archive", "list"},
       69,
       "gmreport: cannot connect to the archive: definition of service \"gm-test-undefined\" "
       "not found\n"},
      {"no server there",
       {},
       {"archive", "list", "--db=host=" + dir_.path() + " port=5999 dbname=lab user=gmtest"},
       69,
       "gmreport: cannot connect to archive database lab (host " + dir_.path() +
           ", port 5999): connection to server on socket \"" + dir_.path() +
           "/.s.PGSQL.5999\" failed: No such file or directory; Is the server running locally "
           "and accepting connections on that socket?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildResult result = run_gmreport(c.args, dir_.path(), archive_.environment(c.environment));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.err.find("Not-The-Password"), std::string::npos);
  }
}

TEST_F(PostgresArchive, ADatabaseOfAnotherProgramIsRefusedAndLeftAsItIs) {
  EXPECT_EQ(query("CREATE TABLE readings (tesla float8); INSERT INTO readings VALUES (0.5)"), "");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"archive", "add", "1990.dat"},
        std::vector<std::string>{"archive", "list"}}) {
    ChildResult result = archive_.run(args);
    EXPECT_EQ(result.status, 65);
    EXPECT_EQ(result.err, "gmreport: " + archive_.where() +
                              " holds tables of another program, not a gmreport archive; it was "
                              "left as it is\n");
  }
  EXPECT_EQ(query("SELECT count(*) FROM pg_class WHERE relname IN ('reports', 'factors', "
                  "'gmreport_archive')"),
            "0");
  EXPECT_EQ(query("SELECT string_agg(tesla::text, ',') FROM readings"), "0.5");
}

// A server that takes the connection and never answers (a host gone
// behind a firewall looks the same) is given up, not waited for forever.
TEST(PostgresConnection, AServerThatNeverAnswersIsGivenUp) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  std::string port = std::to_string(ntohs(address.sin_port));

  TempDir dir("gmreport-postgres");
  ChildSetup setup;
  setup.directory = dir.path();
  setup.unset = {"PGCONNECT_TIMEOUT"};
  std::FILE* err = std::tmpfile();
  pid_t pid = start_child({built_program("gmreport"), "archive", "list",
                           "--db=host=127.0.0.1 port=" + port + " dbname=lab user=gmtest"},
                          setup, -1, fileno(err));
  int status = -1;
  for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    wait_child(pid);
    FAIL() << "gmreport still waited for the server after a minute";
  }
  EXPECT_EQ(WEXITSTATUS(status), 69);
  EXPECT_EQ(contents_of(err),
            "gmreport: cannot connect to archive database lab (host 127.0.0.1, "
            "port " +
                port + "): connection to server at \"127.0.0.1\", port " + port +
                " failed: timeout expired\n");
  close(listener);
}

// A test program killed before its destructors run (a crash, a timeout)
// leaves no server running and no directory behind.
TEST(PostgresServerOfATest, GoesWithAProgramThatWasKilled) {
  if (!running_server()) SKIP_OR_FAIL_WITHOUT_POSTGRES();
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);  // the server must not hold it open
  pid_t program = fork();
  if (program == 0) {
    close(report[0]);
    PostgresServer server;
    std::string directory =
        server.socket_directory().substr(0, server.socket_directory().rfind('/'));
    std::string pid_file = server.running() ? read_file(directory + "/data/postmaster.pid") : "";
    std::string told =
        (pid_file.empty() ? "0" : pid_file.substr(0, pid_file.find('\n'))) + "\n" + directory;
    if (write(report[1], told.data(), told.size()) < 0) _exit(1);
    close(report[1]);
    raise(SIGKILL);
  }
  close(report[1]);
  std::string told;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) told.append(buffer, n);
  close(report[0]);
  wait_child(program);
  std::istringstream lines(told);
  pid_t postmaster = 0;
  std::string directory;
  lines >> postmaster >> directory;
  ASSERT_GT(postmaster, 0) << told;
  ASSERT_TRUE(directory.starts_with("/") && directory.find("gm-postgres.") != std::string::npos)
      << told;
  struct stat ignored;
  for (int i = 0; i < 300 && stat(directory.c_str(), &ignored) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(stat(directory.c_str(), &ignored), 0) << directory << " is still there";
  // Gone, or a zombie that nobody in this container has reaped yet.
  std::string state = read_file("/proc/" + std::to_string(postmaster) + "/stat");
  std::size_t after_name = state.rfind(") ");
  EXPECT_TRUE(state.empty() || (after_name != std::string::npos && state[after_name + 2] == 'Z'))
      << "the server " << postmaster << " still runs: " << state;
}

}  // namespace
}  // namespace gm::e2e
