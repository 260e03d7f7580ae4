// gmlog push and gmlog db init through the built program, against a
// PostgreSQL server this test program starts: logs made by the built
// gmlog on the simulated meter, delivered once whatever is re-sent, a
// push killed or cut off by a server that stops, eight benches at once,
// the roles a lab gives, and a database shared with gmreport's archive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/gmreport/report_text.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

// GTEST_SKIP and FAIL both return from the function they stand in, so this works as a macro placed
// directly in a void function; as a helper function it would return only from itself. The do/while
// (false) makes it one statement, so it can follow an unbraced if.
#define SKIP_OR_FAIL_WITHOUT_POSTGRES()                                           \
  do {                                                                            \
    if (without_postgres_allowed()) GTEST_SKIP() << "GM_TEST_WITHOUT_POSTGRES=1"; \
    FAIL() << PostgresServer::shared().error();                                   \
  } while (false)

// The counter lives as long as the process, so the names run field1, field2 and so on, and a test
// may ask for a second one. A database per test lets the tests count whole tables without seeing
// another test's records.
std::string new_database_name() {
  static int next = 0;
  return "field" + std::to_string(++next);
}

// A log of `count` slots of `channels` from the built gmlog on the
// simulated meter: count x channels readings, a start and a stop record.
std::string make_log(const TempDir& dir, const std::string& name, int count,
                     const std::string& channels = "1,2") {
  std::string path = dir.path(name);
  ChildResult made =
      run_child({built_program("gmlog"), "--sim", "--fast", "--count=" + std::to_string(count),
                 "--channels=" + channels, "--output=" + path, "--plain"});
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
  // string. After a failure here the path is returned all the same, and the calling test goes on.
  EXPECT_EQ(made.status, 0) << made.err;
  return path;
}

// Gives each test a new database on the one shared server and a temporary directory for its logs.
// Tests may stop that server, so every one of them depends on TearDown to hand it on running.
class GmlogPush : public ::testing::Test {
 protected:
  void SetUp() override {
    PostgresServer& server = PostgresServer::shared();
    // The macro returns before server_ is set. googletest runs TearDown even after a skipped or
    // failed SetUp, and the null pointer is what tells TearDown that there is no server to
    // restart.
    if (!server.running()) SKIP_OR_FAIL_WITHOUT_POSTGRES();
    server_ = &server;
    database_ = new_database_name();
    target_ = server.create_database(database_);
    // Two spellings of the same database: target_ is what --to is given, where_ is how gmlog names
    // it in its messages, as socket directory, slash, database name. Expected output is built from
    // where_.
    where_ = server.socket_directory() + "/" + database_;
  }
  void TearDown() override {
    // A test that stopped the server leaves it running for the next.
    if (server_ != nullptr && !server_->running()) server_->start();
  }

  // The extra pairs go after the defaults, so a test can give PGPASSFILE a second time; the
  // refused password test relies on that later pair being the one in force. GM_METER is empty
  // because PushingTwiceStoresEveryRecordOnce expects the default meter name.
  Environment environment(const Environment& extra = {}) const {
    Environment env = {{"GM_METER", ""}, {"PGPASSFILE", server_->passfile()}};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  // The options come last, so a caller can append more, such as --meter, to the result. Tests that
  // need another target, or a process they don't wait for, combine this with run_child or
  // start_child instead of calling push.
  std::vector<std::string> push_args(const std::vector<std::string>& logs,
                                     const std::string& target) const {
    std::vector<std::string> args = {built_program("gmlog"), "push"};
    args.insert(args.end(), logs.begin(), logs.end());
    args.push_back("--to=" + target);
    return args;
  }
  ChildResult push(const std::vector<std::string>& logs, const Environment& extra = {}) const {
    ChildSetup setup;
    setup.environment = environment(extra);
    return run_child(push_args(logs, target_), setup);
  }
  std::string query(const std::string& sql) const { return server_->query(database_, sql); }
  // An error or a null becomes -1, where std::stoll would throw on the text. This lets
  // hold_once_records_arrive poll while the push has not made its tables yet: the failed query
  // gives -1, which is not above 0, and the loop goes on.
  long long count(const std::string& sql) const {
    std::string value = query(sql);
    return value.rfind("(error)", 0) == 0 || value == "(null)" ? -1 : std::stoll(value);
  }
  // Every record of the database, and how many distinct keys they have.
  void expect_each_record_once(long long expected) const {
    // Both counts are needed. Were one of 1002 records stored twice, the total would be 1003 while
    // the distinct keys stayed at 1002; a lost record would lower both.
    EXPECT_EQ(count("SELECT count(*) FROM gmlog_records"), expected);
    EXPECT_EQ(count("SELECT count(DISTINCT (run_id, seq)) FROM gmlog_records"), expected);
  }
  // Waits (generously) until the database holds some records of a push
  // still running, then stops the push where it is (SIGSTOP).
  long long hold_once_records_arrive(pid_t push) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      long long stored = count("SELECT count(*) FROM gmlog_records");
      if (stored > 0) {
        kill(push, SIGSTOP);
        // Counted again after the signal, because the push may have stored another batch between
        // the first count and its stop. The callers compute what is left from this number, so the
        // first count could be one batch too low.
        return count("SELECT count(*) FROM gmlog_records");
      }
      int status = 0;
      // With WNOHANG, waitpid returns 0 while the push still runs and its pid once it has ended.
      // An ended push means there was no moment in mid-delivery to catch, so the test fails here
      // instead of polling for the full 60 seconds.
      if (waitpid(push, &status, WNOHANG) == push) {
        ADD_FAILURE() << "the push ended before it was caught mid-delivery";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no record arrived within 60 s";
    return -1;
  }

  TempDir dir_;
  PostgresServer* server_ = nullptr;
  std::string database_, target_, where_;
};

TEST_F(GmlogPush, PushingTwiceStoresEveryRecordOnce) {
  // 500 slots of 2 channels: 1000 readings, a start and a stop record.
  std::string log = make_log(dir_, "bench.csv", 500);
  ChildResult first = push({log});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "delivered 1002 of 1002 records to " + where_ + " (0 already there)\n");
  EXPECT_EQ(first.err, "");
  ChildResult again = push({log});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "delivered 0 of 1002 records to " + where_ + " (1002 already there)\n");
  expect_each_record_once(1002);
  EXPECT_EQ(count("SELECT count(*) FROM gmlog_readings"), 1000);
  // In gmlog_records the start record takes seq 1, so the numbering there covers all records, not
  // only readings. The first reading of a log therefore has record seq 2, and the 1000 readings
  // here are followed by the stop record at 1002.
  EXPECT_EQ(count("SELECT count(*) FROM gmlog_records WHERE kind = 'start' AND seq = 1"), 1);
  // The run's row: the meter (HOST:DEVICE by default) and how it ended.
  std::string host = query("SELECT host FROM gmlog_runs");
  EXPECT_EQ(query("SELECT meter FROM gmlog_runs"), host + ":sim");
  std::smatch reason;
  std::string text = read_file(log);
  // The expected reason is read from the log itself, so this compares the database with the file
  // and does not depend on how gmlog words the reason. ASSERT is needed because reason[1] is used
  // next.
  ASSERT_TRUE(std::regex_search(text, reason, std::regex("# stop reason: ([^\n]*)\n")));
  EXPECT_EQ(query("SELECT stop_reason || ' ' || exit_status FROM gmlog_runs"),
            reason[1].str() + " 0");
  // The run id is the one the log's start record names.
  std::smatch id;
  ASSERT_TRUE(std::regex_search(text, id, std::regex("# run_id: ([0-9a-f-]{36})\n")));
  EXPECT_EQ(query("SELECT run_id FROM gmlog_runs"), id[1].str());
}

TEST_F(GmlogPush, ALogWithoutARunIdIsOneRunHoweverOftenPushed) {
  std::string log = make_log(dir_, "new.csv", 50);
  // As a gmlog from before run ids wrote it: the same log without that line.
  std::string text = std::regex_replace(read_file(log), std::regex("# run_id: [^\n]*\n"), "");
  std::string old = dir_.write("old.csv", text);
  ASSERT_EQ(push({old}).status, 0);
  // The copy has the same text under another file name. For its 102 records to be found already
  // there, the id made for a log without one must come from the content and not from the path.
  ChildResult copy = push({dir_.write("copy-of-old.csv", text)});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.out, "delivered 0 of 102 records to " + where_ + " (102 already there)\n");
  EXPECT_EQ(count("SELECT count(*) FROM gmlog_runs"), 1);
  // A name-based id: version 5.
  EXPECT_EQ(query("SELECT substr(run_id::text, 15, 1) FROM gmlog_runs"), "5");
  expect_each_record_once(102);
}

TEST_F(GmlogPush, AKilledPushIsCompletedByTheNextWithNothingTwice) {
  // 20000 slots of 3 channels: 60002 records, thirteen batches.
  std::string log = make_log(dir_, "long.csv", 20000, "1,2,3");
  ChildSetup setup;
  setup.environment = environment();
  pid_t first = start_child(push_args({log}, target_), setup);
  ASSERT_GT(first, 0);
  long long stored = hold_once_records_arrive(first);
  // SIGKILL ends a stopped process without a SIGCONT first, so the push gets no chance to send
  // anything after the records were counted.
  kill(first, SIGKILL);
  // wait_child reports a death by signal as 128 plus the signal's number, so this also proves that
  // the push was killed and did not finish by itself.
  EXPECT_EQ(wait_child(first), 128 + SIGKILL);
  // A batch is stored whole or not at all.
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, 60002);
  // 60002 records make twelve batches of 5000 and a last one of 2. A push caught before its end
  // has therefore stored a multiple of 5000; any other number would mean that part of a batch was
  // visible.
  EXPECT_EQ(stored % 5000, 0) << stored;
  ChildResult rest = push({log});
  EXPECT_EQ(rest.status, 0) << rest.err;
  // The record where the two meet is sent again and found there.
  EXPECT_EQ(rest.out, "delivered " + std::to_string(60002 - stored) + " of 60002 records to " +
                          where_ + " (" + std::to_string(stored) + " already there)\n");
  expect_each_record_once(60002);
}

TEST_F(GmlogPush, AServerThatStopsMidPushLeavesTheRestForTheNext) {
  std::string log = make_log(dir_, "long.csv", 20000, "1,2,3");
  ChildSetup setup;
  setup.environment = environment();
  std::FILE* err = std::tmpfile();
  pid_t first = start_child(push_args({log}, target_), setup, -1, fileno(err));
  ASSERT_GT(first, 0);
  long long stored = hold_once_records_arrive(first);
  // The order matters: the server goes down while the push is held by SIGSTOP, and only then is
  // the push continued. Continued first, it could deliver everything before the server had
  // stopped.
  ASSERT_TRUE(server_->stop());
  kill(first, SIGCONT);
  EXPECT_EQ(wait_child(first), 75);
  std::string said = contents_of(err);
  std::string left = std::to_string(60002 - stored);
  // The number left must match the database's own count, and the message must hold a command that
  // can be pasted: the log's path and the target, quoted because a connection string may contain
  // spaces.
  EXPECT_TRUE(std::regex_match(
      said, std::regex("gmlog: " + left + " records not delivered to " + where_ +
                       " \\(lost the connection to .*\\); send them with: gmlog push " + log +
                       " --to='" + target_ + "'\n")))
      << said;
  ASSERT_TRUE(server_->start());
  ChildResult rest = push({log});
  EXPECT_EQ(rest.status, 0) << rest.err;
  expect_each_record_once(60002);
}

TEST_F(GmlogPush, AServerThatIsNotThereLeavesEveryRecordFor75) {
  std::string log = make_log(dir_, "bench.csv", 10);
  ASSERT_TRUE(server_->stop());
  // 10 slots of 2 channels with a start and a stop make 22 records, and all of them are reported
  // as left. No connection was made, and the message says "the target" where other messages give
  // where_.
  ChildResult away = push({log});
  EXPECT_EQ(away.status, 75);
  EXPECT_NE(away.err.find("gmlog: 22 records not delivered to the target (cannot connect"),
            std::string::npos)
      << away.err;
  ASSERT_TRUE(server_->start());
  EXPECT_EQ(push({log}).status, 0);
  expect_each_record_once(22);
}

TEST_F(GmlogPush, EightBenchesAtOnceIntoANewDatabaseStoreEachRecordOnce) {
  std::vector<std::string> logs;
  for (int bench = 1; bench <= 8; ++bench) {
    // Each log has its own length, from 4004 records for bench 1 to 4018 for bench 8, so records
    // credited to the wrong bench would show in the counts. All logs are made before the first
    // push starts, which keeps the pushes close together.
    logs.push_back(make_log(dir_, "bench" + std::to_string(bench) + ".csv", 2000 + bench));
  }
  ChildSetup setup;
  setup.environment = environment();
  std::vector<pid_t> pushes;
  std::vector<std::FILE*> said;
  for (int bench = 1; bench <= 8; ++bench) {
    std::vector<std::string> args = push_args({logs[bench - 1]}, target_);
    // The eight logs come from one host and one simulated device, so their default meter names
    // would be the same. A name for each lets the query below count each bench's records
    // separately.
    args.push_back("--meter=bench-" + std::to_string(bench));
    said.push_back(std::tmpfile());
    // Started without waiting, so the eight pushes run side by side against a database that has no
    // tables yet, and each may find them missing. Each writes to a file of its own, which keeps
    // the outputs apart until they are read.
    pushes.push_back(start_child(args, setup, fileno(said.back())));
  }
  for (pid_t p : pushes) EXPECT_EQ(wait_child(p), 0);
  long long expected = 0;
  for (int bench = 1; bench <= 8; ++bench) {
    long long records = 2 * (2000 + bench) + 2;
    EXPECT_EQ(contents_of(said[bench - 1]), "delivered " + std::to_string(records) + " of " +
                                                std::to_string(records) + " records to " + where_ +
                                                " (0 already there)\n");
    expected += records;
    EXPECT_EQ(count("SELECT count(*) FROM gmlog_records JOIN gmlog_runs USING (run_id) "
                    "WHERE meter = 'bench-" +
                    std::to_string(bench) + "'"),
              records);
  }
  expect_each_record_once(expected);
  // However many pushes tried to set up the tables, one row is left in gmlog_schema. A second row
  // would mean that two of them had both done the setup.
  EXPECT_EQ(count("SELECT count(*) FROM gmlog_schema"), 1);
}

TEST_F(GmlogPush, TwoCopiesContinuedApartAreReportedNotMixed) {
  std::string a = make_log(dir_, "a.csv", 20);
  std::string b = dir_.write("b.csv", read_file(a));
  // Both files carry the same run id and 42 records, and each is then continued by a run of its
  // own. Records from 43 on share run and seq between the copies but differ in content, which is
  // the conflict that pushing the second one must report.
  for (const std::string& log : {a, b}) {
    ChildResult more = run_child({built_program("gmlog"), "--sim", "--fast", "--count=5",
                                  "--channels=1,2", "--output=" + log, "--append", "--plain"});
    ASSERT_EQ(more.status, 0) << more.err;
  }
  ASSERT_EQ(push({a}).status, 0);
  long long stored = count("SELECT count(*) FROM gmlog_records");
  ChildResult other = push({b});
  EXPECT_EQ(other.status, 65);
  EXPECT_NE(other.err.find(" records of " + b + " were already in " + where_ +
                           " under the same run and seq with other content; they were left as "
                           "they are\n"),
            std::string::npos)
      << other.err;
  // The count is the one taken after the first copy went in, so nothing of the second copy was
  // added beside it. A conflict ends with status 65 and does not replace what is stored.
  EXPECT_EQ(count("SELECT count(*) FROM gmlog_records"), stored);
}

TEST_F(GmlogPush, ARefusedPasswordIs69WithTheReasonAndNoPassword) {
  std::string log = make_log(dir_, "bench.csv", 10);
  std::string wrong = dir_.write("wrong.pgpass", "*:*:*:gmtest:Not-The-Password\n");
  // libpq ignores a password file that group or others can read. Without this mode the wrong
  // password would never be sent, and the server's refusal would not be the one expected below.
  chmod(wrong.c_str(), 0600);
  ChildResult refused = push({log}, {{"PGPASSFILE", wrong}});
  EXPECT_EQ(refused.status, 69);
  EXPECT_NE(refused.err.find("password authentication failed for user \"gmtest\""),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("Not-The-Password"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  // A password on the command line is refused before anything is tried.
  ChildSetup setup;
  setup.environment = environment();
  ChildResult given = run_child(push_args({log}, target_ + " password=Not-The-Password"), setup);
  EXPECT_EQ(given.status, 64);
  EXPECT_EQ(given.err,
            "gmlog: --to holds a password, which ps shows to every user; put it in ~/.pgpass (or "
            "the file PGPASSFILE names) or a service file\n");
  // to_regclass gives null for a table that does not exist, so "t" shows that neither the refused
  // login nor the refused command line got as far as making tables.
  EXPECT_EQ(query("SELECT to_regclass('gmlog_records') IS NULL"), "t");
}

TEST_F(GmlogPush, ADatabaseOfAnotherProgramIsRefusedAndLeftAsItIs) {
  std::string log = make_log(dir_, "bench.csv", 10);
  query("CREATE TABLE samples (id integer)");
  ChildResult refused = push({log});
  EXPECT_EQ(refused.status, 65);
  EXPECT_EQ(refused.err, "gmlog: " + where_ +
                             " holds tables of another program, not gmlog's; it was left as it "
                             "is\n");
  // pg_class lists indexes and sequences as well as tables, so this finds any leftover of a setup
  // that was begun. The samples table has no primary key and so no index, which leaves its own
  // name as the whole list.
  EXPECT_EQ(query("SELECT string_agg(relname, ',') FROM pg_class c JOIN pg_namespace n ON "
                  "n.oid = c.relnamespace WHERE n.nspname = 'public'"),
            "samples");
}

TEST_F(GmlogPush, ALoggingRoleNeedsOnlyTheGrantsAfterTheOwnersInit) {
  std::string log = make_log(dir_, "bench.csv", 10);
  // As PostgreSQL 15 has it: nobody but the owner creates in public.
  query("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  // Roles belong to the whole server and not to one database, so the role may be there from an
  // earlier pass through this test. CREATE ROLE has no IF NOT EXISTS; the block catches the
  // duplicate instead.
  query(
      "DO $$ BEGIN CREATE ROLE gmlog_bench LOGIN PASSWORD 'Bench-Secret-3'; "
      "EXCEPTION WHEN duplicate_object THEN NULL; END $$");
  // The server's own entries are kept in front because the same setup serves two roles: the pushes
  // log in as gmlog_bench, while db init logs in as the owner.
  std::string passfile = dir_.write(
      "bench.pgpass", read_file(server_->passfile()) + "*:*:*:gmlog_bench:Bench-Secret-3\n");
  chmod(passfile.c_str(), 0600);
  std::string as_bench = target_ + " user=gmlog_bench";
  ChildSetup setup;
  setup.environment = environment({{"PGPASSFILE", passfile}});
  ChildResult before = run_child(push_args({log}, as_bench), setup);
  EXPECT_EQ(before.status, 69);
  EXPECT_NE(before.err.find("permission denied for schema public; have the database's owner "
                            "run: gmlog db init --to=..."),
            std::string::npos)
      << before.err;

  ChildResult init = run_child({built_program("gmlog"), "db", "init", "--to=" + target_}, setup);
  EXPECT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(init.out, "made gmlog's tables in " + where_ + "\n");
  ChildResult again = run_child({built_program("gmlog"), "db", "init", "--to=" + target_}, setup);
  EXPECT_EQ(again.out, "gmlog's tables are already in " + where_ + "\n");
  // The grants name only the tables and no right to create in the schema, so the push that follows
  // must work with tables made beforehand. UPDATE is needed for the later push, which changes the
  // run's row.
  query(
      "GRANT SELECT, INSERT, UPDATE ON gmlog_schema, gmlog_runs, gmlog_records, gmlog_readings "
      "TO gmlog_bench");
  ChildResult pushed = run_child(push_args({log}, as_bench), setup);
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  // Once more after a --append: the run's row takes the later stop (UPDATE).
  ASSERT_EQ(run_child({built_program("gmlog"), "--sim", "--fast", "--count=3", "--channels=1,2",
                       "--output=" + log, "--append", "--plain"})
                .status,
            0);
  ChildResult appended = run_child(push_args({log}, as_bench), setup);
  EXPECT_EQ(appended.status, 0) << appended.err;
  expect_each_record_once(22 + 1 + 6 + 1);  // a resume event, 6 readings, a stop
  // After the append the log has two stop records. The run's row must hold the one with the
  // highest seq, and stopped_at must agree with the time inside it; gmlog_records keeps both.
  EXPECT_EQ(query("SELECT stopped_at = (stop_record->>'utc')::timestamptz AND "
                  "stop_record = (SELECT record FROM gmlog_records WHERE kind = 'stop' "
                  "ORDER BY seq DESC LIMIT 1) FROM gmlog_runs"),
            "t");
  EXPECT_EQ(count("SELECT count(*) FROM gmlog_records WHERE kind = 'stop'"), 2);
}

TEST_F(GmlogPush, TheArchiveAndTheFieldLogsShareADatabaseEitherWayRound) {
  std::string log = make_log(dir_, "bench.csv", 10);
  dir_.write("1990.dat", gmreport::test::ReportText().text());
  ChildSetup setup;
  // The report is given as the bare name 1990.dat, so gmreport has to run in the directory that
  // holds it.
  setup.directory = dir_.path();
  setup.environment = environment({{"TZ", "UTC0"}, {"GM_ARCHIVE", ""}});
  auto add = [&](const std::string& db) {
    return run_child({built_program("gmreport"), "archive", "add", "1990.dat", "--db=" + db},
                     setup);
  };
  // gmreport into a database gmlog has used.
  ASSERT_EQ(push({log}).status, 0);
  ChildResult added = add(target_);
  EXPECT_EQ(added.status, 0) << added.err;
  // A database with a foreign table is refused in ADatabaseOfAnotherProgramIsRefusedAndLeftAsItIs;
  // the archive's tables must not count as foreign. This push meets them beside gmlog's tables,
  // the one into the second database meets them alone.
  EXPECT_EQ(push({log}).status, 0);
  // gmlog into a database holding the archive.
  std::string second = server_->create_database(new_database_name());
  ASSERT_EQ(add(second).status, 0);
  ChildResult pushed = run_child(push_args({log}, second), setup);
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_EQ(add(second).status, 0) << "a report already there is no failure";
}

TEST_F(GmlogPush, TheReadmeQueryFindsAMetersChannelOverAWeekThroughTheIndex) {
  // Three benches, a few thousand readings each, as a lab's table holds them.
  for (const char* meter : {"bench-3:/dev/ttyUSB0", "bench-4:/dev/ttyUSB0", "bench-5:COM3"}) {
    // The first seven characters, such as bench-3, name the file, since the slashes in the full
    // meter name would be read as directories. The full name still goes to --meter.
    std::string log = make_log(dir_, std::string(meter).substr(0, 7) + ".csv", 3000, "1,2,3");
    ChildSetup setup;
    setup.environment = environment();
    std::vector<std::string> args = push_args({log}, target_);
    args.push_back(std::string("--meter=") + meter);
    ASSERT_EQ(run_child(args, setup).status, 0);
  }
  // Gives the planner statistics of the rows just loaded. Without them it would plan from default
  // guesses, and the index check below could turn on those instead of on the table's real size.
  query("ANALYZE");
  // The README's query, as a person pastes it.
  std::string readme = read_file(std::string(GM_SOURCE_DIR) + "/README.md");
  std::smatch block;
  ASSERT_TRUE(
      std::regex_search(readme, block, std::regex("<!-- field-of-a-meter -->\n```sql\n([^`]*)```")))
      << "the README's query is not there";
  std::string sql = block[1].str();
  while (!sql.empty() && (sql.back() == '\n' || sql.back() == ';')) sql.pop_back();
  // The query is wrapped as a subquery, where a closing semicolon would be a syntax error, hence
  // the trimming above. Each meter has 3000 readings on each of three channels, so one channel of
  // one meter gives 3000 of the 27000.
  EXPECT_EQ(count("SELECT count(*) FROM (" + sql + ") q"), 3000);
  // EXPLAIN's lines, gathered through a function of the test's own.
  query(
      "CREATE FUNCTION plan_of(q text) RETURNS text LANGUAGE plpgsql AS $$ DECLARE r text; "
      "t text := ''; BEGIN FOR r IN EXECUTE 'EXPLAIN ' || q LOOP t := t || r || E'\\n'; "
      "END LOOP; RETURN t; END $$");
  // Dollar quoting passes the README's query as one string with its own single quotes left as they
  // are.
  std::string plan = query("SELECT plan_of($q$" + sql + "$q$)");
  EXPECT_NE(plan.find("gmlog_records_channel_utc"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Seq Scan on gmlog_records"), std::string::npos) << plan;
}

std::string run_id_of(const std::string& log) {
  std::smatch id;
  std::string text = read_file(log);
  // The optional quotes let one pattern match both the comment line of a CSV log, run_id: ID, and
  // the JSON form, "run_id":"ID". A log without an id gives an empty string.
  if (!std::regex_search(text, id, std::regex("run_id\"?: ?\"?([0-9a-f-]{36})"))) return "";
  return id[1].str();
}

TEST_F(GmlogPush, APulledRunIsThePushedLogByteForByte) {
  for (const char* name : {"bench.csv", "bench.jsonl", "bench.tsv"}) {
    // Long enough to cross pages, where the writer pads.
    std::string log = make_log(dir_, name, 400, "1,2,3");
    ASSERT_EQ(push({log}).status, 0);
    std::string back = dir_.path(std::string("back-") + name);
    ChildSetup setup;
    setup.environment = environment();
    ChildResult pulled = run_child(
        {built_program("gmlog"), "pull", run_id_of(log), "--from=" + target_, "--output=" + back},
        setup);
    ASSERT_EQ(pulled.status, 0) << pulled.err;
    EXPECT_EQ(read_file(back), read_file(log)) << name;
    // And so stats reads it as it reads the log.
    ChildResult original = run_child({built_program("gmlog"), "stats", log});
    ChildResult again = run_child({built_program("gmlog"), "stats", back});
    EXPECT_EQ(again.status, 0) << again.err;
    // Compared from the first line end on, because the two logs have different paths and stats
    // prints the path it was given.
    EXPECT_EQ(again.out.substr(again.out.find('\n')), original.out.substr(original.out.find('\n')));
  }
}

TEST_F(GmlogPush, RunsListsEachRunAndMarksOneWithRecordsMissing) {
  std::string west = make_log(dir_, "west.csv", 30);
  std::string east = make_log(dir_, "east.csv", 40, "1");
  ChildSetup setup;
  setup.environment = environment();
  for (const auto& [log, meter] : {std::pair{west, "7400-W"}, std::pair{east, "7400-E"}}) {
    std::vector<std::string> args = push_args({log}, target_);
    args.push_back(std::string("--meter=") + meter);
    ASSERT_EQ(run_child(args, setup).status, 0);
  }
  auto runs = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {built_program("gmlog"), "runs", "--from=" + target_};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_child(args, setup);
  };
  ChildResult listed = runs({});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::string stop_reason = query("SELECT stop_reason FROM gmlog_runs LIMIT 1");
  // A time such as 2027-01-02T13:00:00.000000Z is "20", 24 more characters and "Z". The readings
  // are 30 slots of 2 channels for the first run and 40 slots of 1 for the second. The anchors at
  // both ends rule out further rows.
  EXPECT_TRUE(std::regex_search(
      listed.out,
      std::regex("^RUN +METER +START +STOP +READINGS +REASON\n" + run_id_of(west) +
                 "  7400-W  20[0-9T:.-]{24}Z  20[0-9T:.-]{24}Z  +60  " + stop_reason + "\n" +
                 run_id_of(east) + "  7400-E  20[0-9T:.-]{24}Z  20[0-9T:.-]{24}Z  +40  " +
                 stop_reason + "\n$")))
      << listed.out;
  ChildResult one = runs({"--meter=7400-E", "--format=json"});
  ASSERT_EQ(one.status, 0) << one.err;
  nlohmann::json parsed = nlohmann::json::parse(one.out);
  ASSERT_EQ(parsed.size(), 1u) << one.out;
  EXPECT_EQ(parsed[0]["run_id"], run_id_of(east));
  EXPECT_EQ(parsed[0]["readings"], 40);
  EXPECT_EQ(parsed[0]["records_missing"], false);
  ChildResult none = runs({"--since=2261-01-01"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(std::regex_match(none.out, std::regex("RUN +METER +START +STOP +READINGS +REASON\n")))
      << none.out;
  EXPECT_EQ(runs({"--since=last week"}).status, 64);

  // A reading lost from the database (restored in part from a backup).
  query("DELETE FROM gmlog_records WHERE seq = 7 AND run_id = '" + run_id_of(west) + "'");
  // Record 7 is a reading, as record 1 is the start, so the run drops from 60 readings to 59 and
  // is marked with a star. A pull refuses such a run instead of writing a log with a hole in it.
  EXPECT_NE(runs({}).out.find("  59*  "), std::string::npos) << runs({}).out;
  ChildResult refused = run_child({built_program("gmlog"), "pull", run_id_of(west),
                                   "--from=" + target_, "--output=" + dir_.path("w.csv")},
                                  setup);
  EXPECT_EQ(refused.status, 65);
  EXPECT_NE(refused.err.find("misses 1 of its 62 records"), std::string::npos) << refused.err;
  // Pushing the log again fills it in.
  ChildResult refill = push({west});
  EXPECT_EQ(refill.out, "delivered 1 of 62 records to " + where_ + " (61 already there)\n");
  EXPECT_EQ(runs({}).out.find('*'), std::string::npos);
}

TEST_F(GmlogPush, AReplyWithANulByteIsStoredNotStuck) {
  // Line noise: a reply whose second character came as a NUL byte, logged
  // as the meter sent it and marked failed. PostgreSQL's text holds no NUL.
  std::string log = make_log(dir_, "noise.jsonl", 3, "1");
  std::string text = read_file(log);
  // The search starts at the reading with seq 2, so the raw text found is that reading's and not
  // the first one's. The 14 below is the length of "status":"ok"} with its quotes and brace, so
  // the replacement takes in the end of the record.
  std::size_t raw = text.find("\"raw\":\"", text.find("\"seq\":2,"));
  ASSERT_NE(raw, std::string::npos);
  std::size_t end = text.find("\"status\":\"ok\"}", raw);
  text.replace(raw, end + 14 - raw,
               "\"raw\":\" \\u0000+11.39\",\"value\":null,\"unit\":\"G\",\"status\":\"failed\"}");
  std::string noisy = dir_.write("noisy.jsonl", text);
  ASSERT_EQ(run_child({built_program("gmlog"), "stats", noisy}).status, 0) << "the fixture reads";
  ChildResult pushed = push({noisy});
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_EQ(pushed.out, "delivered 5 of 5 records to " + where_ + " (0 already there)\n");
  // U+2400, the symbol for a null, in its place.
  EXPECT_EQ(query("SELECT raw FROM gmlog_records WHERE seq = 3"), " \xE2\x90\x80+11.39");
  // The stored text is not what the log holds, so a comparison with the raw log would report a
  // conflict. The second push has to compare after the same replacement.
  EXPECT_EQ(push({noisy}).status, 0) << "and the same log again is no conflict";
}

TEST_F(GmlogPush, TheFileBesideTheLogIsOnlyACacheOfWhatWasAcknowledged) {
  std::string log = make_log(dir_, "bench.csv", 50);
  // A new cache left half written by a push killed before its rename.
  dir_.write("bench.csv.delivered.new", "{\"run_id\": \"0000");
  ASSERT_EQ(push({log}).status, 0);
  EXPECT_EQ(read_file(log + ".delivered"),
            "{\"run_id\":\"" + run_id_of(log) + "\",\"targets\":{\"" + where_ + "\":102}}\n");
  EXPECT_FALSE(std::filesystem::exists(log + ".delivered.new"));
  // The database recreated empty: the server says what it holds, not the cache.
  query("DELETE FROM gmlog_records");
  query("DELETE FROM gmlog_runs");
  // The cache beside the log still says that 102 records were delivered. A push that trusted it
  // would send nothing and leave the database empty.
  ChildResult again = push({log});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "delivered 102 of 102 records to " + where_ + " (0 already there)\n");
  expect_each_record_once(102);
}

TEST_F(GmlogPush, OnlyWholeRecordsAreSentFromALogCutShort) {
  std::string log = make_log(dir_, "cut.csv", 10);
  // What a kill or a full disk leaves: a record without its line end.
  {
    std::ofstream tail(log, std::ios::app | std::ios::binary);
    // With no line end this cannot be told from a record still being written, so the push leaves
    // it out of both numbers: 22 of 22. It is a warning on stderr and not a failure, and the
    // status stays 0.
    tail << "reading,21,1,11,2027-01-03T22:15:14.9";
  }
  ChildResult pushed = push({log});
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_EQ(pushed.out, "delivered 22 of 22 records to " + where_ + " (0 already there)\n");
  EXPECT_NE(pushed.err.find("the last line was cut short"), std::string::npos) << pushed.err;
  expect_each_record_once(22);
}

}  // namespace
}  // namespace gm::e2e
