// The archive in-process: stored once per byte string, listed by date,
// given back byte for byte; foreign and damaged files refused untouched.
// Other processes holding the archive: tests/e2e/gmreport_archive_test.cc.
#include "gmreport/archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <filesystem>

#include "gmreport/archive_time.h"
#include "gmreport/report_reader.h"
#include "gmreport/sha256.h"
#include "tests/gmreport/archive_query.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/file_text.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace gm::gmreport {
namespace {

using namespace std::chrono_literals;

// The exact bytes travel with the report parsed from them, because add() takes both and the tests
// later compare the bytes.
struct Stored {
  std::string bytes;
  Report report;
};

// A text that does not parse fails the test here, with the reader's message, and yields an empty
// Report so that the caller can go on without a null access.
Stored stored(const test::ReportText& text) {
  std::string bytes = text.text();
  ReadResult result = parse_report(bytes, "r.dat");
  EXPECT_TRUE(result.report) << result.error.message();
  return {bytes, result.report ? *result.report : Report{}};
}

std::unique_ptr<Archive> open(const std::string& path, Archive::Access access, Failure* failure) {
  return Archive::open(path, access, 200ms, failure);
}

// The zone of a bench in Central Europe, as a POSIX rule, so the tests need
// no zone database: summer time from the last Sunday of March, 02:00, to
// the last Sunday of October, 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

ReportFilter probe_filter(const std::string& serial) {
  ReportFilter filter;
  filter.probe_serial = serial;
  return filter;
}

ReportFilter meter_filter(const std::string& meter) {
  ReportFilter filter;
  filter.meter = meter;
  return filter;
}

void set_zone(ScopedEnvironment& env, const char* zone) {
  env.set("TZ", zone);
  tzset();
}

TEST(Archive, StoresEachByteStringOnceAndGivesItBack) {
  ScopedEnvironment env;
  set_zone(env, "UTC0");
  TempDir dir("gmreport-archive");
  std::string path = dir.path("a.sqlite");
  Stored later =
      stored(test::ReportText().date("DATE 05-20-1991   TIME 10:00").factor(0, 0, "0.998300"));
  Stored earlier = stored(test::ReportText().factor(0, 0, "0.998100").factor(2, 0, "nan"));
  Stored other = stored(test::ReportText().probe("HPS-71", "5"));
  Failure failure;
  {
    auto archive = open(path, Archive::Access::kWrite, &failure);
    ASSERT_TRUE(archive) << failure.message;
    ASSERT_FALSE(archive->begin());
    AddOutcome a, b, c, again;
    ASSERT_FALSE(archive->add({later.report, later.bytes, "later.dat", "", ""}, &a));
    ASSERT_FALSE(archive->add({earlier.report, earlier.bytes, "earlier.dat", "", ""}, &b));
    ASSERT_FALSE(archive->add({other.report, other.bytes, "other.dat", "", ""}, &c));
    ASSERT_FALSE(archive->add({earlier.report, earlier.bytes, "copy.dat", "", ""}, &again));
    ASSERT_FALSE(archive->commit());
    EXPECT_TRUE(a.added && b.added && c.added);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.id, b.id);
  }
  EXPECT_EQ(test::archive_query(path, "PRAGMA user_version"), "2");
  EXPECT_EQ(test::archive_query(path, "SELECT count(*) FROM reports"), "3");
  EXPECT_EQ(test::archive_query(path, "SELECT count(*) FROM factors WHERE report_id = 2"), "187");
  EXPECT_EQ(test::archive_query(path,
                                "SELECT factor_text || ' ' || ifnull(factor, 'NULL') FROM factors "
                                "WHERE report_id = 2 AND table_name = 'chan_freq' AND pair = 0"),
            "nan NULL");
  EXPECT_EQ(test::archive_query(path, "SELECT sha256 FROM reports WHERE id = 3").size(), 64u);

  auto archive = open(path, Archive::Access::kRead, &failure);
  ASSERT_TRUE(archive) << failure.message;
  std::vector<StoredReport> all, one_probe;
  ASSERT_FALSE(archive->list({}, &all));
  ASSERT_EQ(all.size(), 3u);
  // By calibration date: the two of 1990 in the order added, then 1991.
  EXPECT_EQ(all[0].file_name, "earlier.dat");
  EXPECT_EQ(all[1].file_name, "other.dat");
  EXPECT_EQ(all[2].file_name, "later.dat");
  EXPECT_EQ(all[2].unloaded_at, "1991-05-20T10:00:00+00:00");
  ASSERT_FALSE(archive->list(probe_filter("1042387"), &one_probe));
  ASSERT_EQ(one_probe.size(), 2u);

  StoredReport got;
  bool found = false;
  ASSERT_FALSE(archive->get(all[0].id, &got, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(got.bytes, earlier.bytes);
  ASSERT_FALSE(archive->get(99, &got, &found));
  EXPECT_FALSE(found);
}

TEST(Archive, AnUncommittedAddLeavesNothing) {
  TempDir dir("gmreport-archive");
  std::string path = dir.path("a.sqlite");
  Stored report = stored(test::ReportText());
  Failure failure;
  {
    auto archive = open(path, Archive::Access::kWrite, &failure);
    ASSERT_TRUE(archive) << failure.message;
    ASSERT_FALSE(archive->begin());
    AddOutcome outcome;
    ASSERT_FALSE(archive->add({report.report, report.bytes, "r.dat", "", ""}, &outcome));
  }
  EXPECT_EQ(test::archive_query(path, "SELECT count(*) FROM reports"), "0");
}

TEST(Archive, RefusesWhatIsNotItsOwnAndLeavesItAsItWas) {
  TempDir dir("gmreport-archive");
  std::string text = dir.write("notes.txt", "not a database, just some notes\n");
  std::string damaged = dir.path("damaged.sqlite");
  std::string foreign = dir.path("foreign.sqlite");
  std::string newer = dir.path("newer.sqlite");
  for (auto [path, sql] : {std::pair{foreign, "CREATE TABLE t (x); INSERT INTO t VALUES (1);"},
                           std::pair{newer,
                                     "PRAGMA application_id = 1196249680; "
                                     "PRAGMA user_version = 3; CREATE TABLE t (x);"}}) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    // A database whose header survived and whose pages did not.
    Failure failure;
    auto archive = open(damaged, Archive::Access::kWrite, &failure);
    ASSERT_TRUE(archive);
  }
  std::string bytes = read_file(damaged);
  for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
  write_file(damaged, bytes);

  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {text, text + " is not a gmreport archive (file is not a database); it was left as it is"},
      {damaged, damaged + " is not a gmreport archive (database disk image is malformed); it "
                          "was left as it is"},
      {foreign, foreign + " is an SQLite database of another program, not a gmreport archive; "
                          "it was left as it is"},
      {newer, "archive " + newer +
                  " has schema version 3, newer than this gmreport (2); use a newer gmreport"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string before = read_file(c.path);
    for (Archive::Access access : {Archive::Access::kRead, Archive::Access::kWrite}) {
      Failure failure;
      EXPECT_FALSE(open(c.path, access, &failure));
      EXPECT_EQ(failure.status, kExitNotReport);
      EXPECT_EQ(failure.message, c.message);
    }
    EXPECT_EQ(read_file(c.path), before);
  }
}

TEST(Archive, ReadingNeverCreates) {
  TempDir dir("gmreport-archive");
  Failure failure;
  EXPECT_FALSE(open(dir.path("none.sqlite"), Archive::Access::kRead, &failure));
  EXPECT_EQ(failure.status, kExitNoInput);
  EXPECT_EQ(failure.message, "cannot open archive " + dir.path("none.sqlite") +
                                 ": No such file or directory; add reports to it with gmreport "
                                 "archive add");
  // SQLite can create a missing file when it opens one, so the absence is checked on disk and not
  // just through the failure.
  EXPECT_FALSE(std::filesystem::exists(dir.path("none.sqlite")));
}

TEST(ArchiveTime, UnloadTimesTakeTheOffsetOfTheirDate) {
  ScopedEnvironment env;
  // Offsets by the POSIX TZ rules written in each case.
  const struct {
    const char* zone;
    CalibrationTime when;
    const char* iso;
  } cases[] = {
      {kCentralEurope, {1990, 5, 14, 9, 5}, "1990-05-14T09:05:00+02:00"},
      {kCentralEurope, {1991, 1, 10, 8, 0}, "1991-01-10T08:00:00+01:00"},
      // 02:30 on the day summer time begins does not exist: kept as written.
      {kCentralEurope, {1990, 3, 25, 2, 30}, "1990-03-25T02:30:00+02:00"},
      {"EST5EDT,M3.2.0,M11.1.0", {1991, 1, 10, 8, 0}, "1991-01-10T08:00:00-05:00"},
      {"IST-5:30", {1991, 1, 10, 8, 0}, "1991-01-10T08:00:00+05:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    set_zone(env, c.zone);
    EXPECT_EQ(unloaded_time(c.when), c.iso);
  }
  set_zone(env, kCentralEurope);
  EXPECT_EQ(local_time(644'310'300), "1990-06-02T09:05:00+02:00");  // 07:05:00 UTC
}

// Version 1 of the schema, as the first gmreport wrote it.
constexpr const char* kVersion1Archive = R"(
CREATE TABLE reports (
  id INTEGER PRIMARY KEY,
  sha256 TEXT NOT NULL UNIQUE,
  file_name TEXT NOT NULL,
  bytes BLOB NOT NULL,
  added_at TEXT NOT NULL,
  channel INTEGER NOT NULL,
  calibrated_at TEXT NOT NULL,
  channel_state TEXT NOT NULL,
  probe_model TEXT,
  probe_serial TEXT
);
CREATE INDEX reports_by_probe ON reports (probe_serial, calibrated_at);
CREATE TABLE factors (
  report_id INTEGER NOT NULL REFERENCES reports (id) ON DELETE CASCADE,
  table_name TEXT NOT NULL,
  pair INTEGER NOT NULL,
  nominal REAL NOT NULL,
  factor REAL,
  factor_text TEXT NOT NULL,
  PRIMARY KEY (report_id, table_name, pair)
);
PRAGMA application_id = 1196249680;
PRAGMA user_version = 1;
)";

void write_version1_archive(const std::string& path, const std::vector<Stored>& reports) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kVersion1Archive, nullptr, nullptr, nullptr), SQLITE_OK);
  const char* times[][2] = {{"1990-05-14T09:05", "2026-01-02T03:04:05Z"},
                            {"1991-01-10T08:00", "2026-01-03T10:00:00Z"}};
  for (std::size_t i = 0; i < reports.size(); ++i) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO reports (sha256, file_name, bytes, added_at, channel, "
                       "calibrated_at, channel_state, probe_model, probe_serial) VALUES (?1, ?2, "
                       "?3, ?4, 1, ?5, 'probe', 'HPT-4812A', '1042387')",
                       -1, &insert, nullptr);
    std::string digest = sha256_hex(reports[i].bytes);
    std::string name = "old" + std::to_string(i + 1) + ".dat";
    sqlite3_bind_text(insert, 1, digest.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, reports[i].bytes.data(), static_cast<int>(reports[i].bytes.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, times[i][1], -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, times[i][0], -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
  }
  sqlite3_close(db);
}

TEST(Archive, AnArchiveOfTheFirstSchemaIsBroughtUpToDate) {
  ScopedEnvironment env;
  set_zone(env, kCentralEurope);
  TempDir dir("gmreport-archive");
  std::string path = dir.path("old.sqlite");
  Stored may = stored(test::ReportText());
  Stored january = stored(test::ReportText().date("DATE 01-10-1991   TIME 08:00"));
  write_version1_archive(path, {may, january});

  Failure failure;
  {
    auto archive = open(path, Archive::Access::kRead, &failure);
    ASSERT_TRUE(archive) << failure.message;
    std::vector<StoredReport> all;
    ASSERT_FALSE(archive->list({}, &all));
    ASSERT_EQ(all.size(), 2u);
    // The old times had no zone (unloaded) or "Z" (added); the bench's zone
    // gives the first its offset, summer time in May, winter in January.
    EXPECT_EQ(all[0].unloaded_at, "1990-05-14T09:05:00+02:00");
    EXPECT_EQ(all[0].added_at, "2026-01-02T03:04:05+00:00");
    EXPECT_EQ(all[1].unloaded_at, "1991-01-10T08:00:00+01:00");
    EXPECT_EQ(all[1].meter, "");
    StoredReport got;
    bool found = false;
    ASSERT_FALSE(archive->get(all[1].id, &got, &found));
    EXPECT_EQ(got.bytes, january.bytes);
  }
  EXPECT_EQ(test::archive_query(path, "PRAGMA user_version"), "2");
  EXPECT_EQ(test::archive_query(path, "PRAGMA integrity_check"), "ok");

  // And it takes new reports, with their meter, and still knows the old bytes.
  auto archive = open(path, Archive::Access::kWrite, &failure);
  ASSERT_TRUE(archive) << failure.message;
  Stored newer = stored(test::ReportText().date("DATE 05-20-1992   TIME 10:00"));
  AddOutcome old_again, added;
  ASSERT_FALSE(archive->begin());
  ASSERT_FALSE(archive->add({may.report, may.bytes, "again.dat", "", ""}, &old_again));
  ASSERT_FALSE(archive->add({newer.report, newer.bytes, "new.dat", "7400-0815", ""}, &added));
  ASSERT_FALSE(archive->commit());
  EXPECT_FALSE(old_again.added);
  EXPECT_EQ(old_again.id, 1);
  EXPECT_EQ(added.id, 3);
  std::vector<StoredReport> of_meter;
  ASSERT_FALSE(archive->list(meter_filter("7400-0815"), &of_meter));
  ASSERT_EQ(of_meter.size(), 1u);
  EXPECT_EQ(of_meter[0].file_name, "new.dat");
}

// An absolute XDG_DATA_HOME wins over HOME; a relative or unset one falls back to .local/share
// under HOME.
TEST(Archive, DefaultPlace) {
  ScopedEnvironment env;
  env.set("HOME", "/home/tech");
  env.set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(default_archive_path(), "/data/gmtools/calibrations.sqlite");
  env.set("XDG_DATA_HOME", "relative");  // not absolute: ignored
  EXPECT_EQ(default_archive_path(), "/home/tech/.local/share/gmtools/calibrations.sqlite");
  env.unset("XDG_DATA_HOME");
  EXPECT_EQ(default_archive_path(), "/home/tech/.local/share/gmtools/calibrations.sqlite");
}

}  // namespace
}  // namespace gm::gmreport
