// The archive in-process: stored once per byte string, listed by date,
// given back byte for byte; foreign and damaged files refused untouched.
// Other processes holding the archive: tests/e2e/gmreport_archive_test.cc.
#include "gmreport/archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "gmreport/report_reader.h"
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

TEST(Archive, StoresEachByteStringOnceAndGivesItBack) {
  TempDir dir("gmreport-archive");
  std::string path = dir.path("a.sqlite");
  // Added first below although its date is a year after the others', so a list in order of
  // insertion would fail the checks on all[0] to all[2].
  Stored later =
      stored(test::ReportText().date("DATE 05-20-1991   TIME 10:00").factor(0, 0, "0.998300"));
  // Keeps the default date, as `other` does. The nan goes to table 2, pair 0, which is the
  // chan_freq row queried below.
  Stored earlier = stored(test::ReportText().factor(0, 0, "0.998100").factor(2, 0, "nan"));
  Stored other = stored(test::ReportText().probe("HPS-71", "5"));
  Failure failure;
  {
    // The inner scope destroys the writing archive before archive_query and the reading archive
    // open the same file.
    auto archive = open(path, Archive::Access::kWrite, &failure);
    ASSERT_TRUE(archive) << failure.message;
    // begin(), add() and commit() give a value that tests true on failure, so ASSERT_FALSE means
    // the step succeeded.
    ASSERT_FALSE(archive->begin());
    AddOutcome a, b, c, again;
    ASSERT_FALSE(archive->add(later.report, later.bytes, "later.dat", &a));
    ASSERT_FALSE(archive->add(earlier.report, earlier.bytes, "earlier.dat", &b));
    ASSERT_FALSE(archive->add(other.report, other.bytes, "other.dat", &c));
    // The same bytes under another file name: add() succeeds, but reports added as false and hands
    // back the id of the first copy. The count of 3 below confirms that no fourth row was made.
    ASSERT_FALSE(archive->add(earlier.report, earlier.bytes, "copy.dat", &again));
    ASSERT_FALSE(archive->commit());
    EXPECT_TRUE(a.added && b.added && c.added);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.id, b.id);
  }
  EXPECT_EQ(test::archive_query(path, "PRAGMA user_version"), "1");
  EXPECT_EQ(test::archive_query(path, "SELECT count(*) FROM reports"), "3");
  // Report 2 is `earlier`, the second one added. A report has 39 + 16 + 41 + 7 + 7 + 7 * 11 = 187
  // pairs, one row for each.
  EXPECT_EQ(test::archive_query(path, "SELECT count(*) FROM factors WHERE report_id = 2"), "187");
  // A factor that is not a number keeps its text, and its numeric column is NULL. The ifnull is
  // needed because || with a NULL operand gives NULL, which would hide the text as well.
  EXPECT_EQ(test::archive_query(path,
                                "SELECT factor_text || ' ' || ifnull(factor, 'NULL') FROM factors "
                                "WHERE report_id = 2 AND table_name = 'chan_freq' AND pair = 0"),
            "nan NULL");
  // A SHA-256 digest is 32 bytes, so 64 hex digits. The check covers the length, not the digest
  // itself.
  EXPECT_EQ(test::archive_query(path, "SELECT sha256 FROM reports WHERE id = 3").size(), 64u);

  // A second archive object, opened for reading, has to find everything in the file and can take
  // nothing from the writer's memory.
  auto archive = open(path, Archive::Access::kRead, &failure);
  ASSERT_TRUE(archive) << failure.message;
  std::vector<StoredReport> all, one_probe;
  ASSERT_FALSE(archive->list(std::nullopt, &all));
  ASSERT_EQ(all.size(), 3u);
  // By calibration date: the two of 1990 in the order added, then 1991.
  EXPECT_EQ(all[0].file_name, "earlier.dat");
  EXPECT_EQ(all[1].file_name, "other.dat");
  EXPECT_EQ(all[2].file_name, "later.dat");
  EXPECT_EQ(all[2].calibrated_at, "1991-05-20T10:00");
  // 1042387 is the serial ReportText writes by default. `other` was given serial 5, so two of the
  // three reports remain.
  ASSERT_FALSE(archive->list(std::string("1042387"), &one_probe));
  ASSERT_EQ(one_probe.size(), 2u);

  StoredReport got;
  bool found = false;
  ASSERT_FALSE(archive->get(all[0].id, &got, &found));
  ASSERT_TRUE(found);
  EXPECT_EQ(got.bytes, earlier.bytes);
  // An unknown id is no failure: get() succeeds and says so through `found`. As `found` is still
  // true from the call before, the false must have been written by this one.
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
    // No commit() follows. The archive goes out of scope with its transaction open, and that has
    // to discard the row.
    ASSERT_FALSE(archive->add(report.report, report.bytes, "r.dat", &outcome));
  }
  // "0" rather than "(error)" also shows that the reports table exists, so it was made outside the
  // transaction that was dropped.
  EXPECT_EQ(test::archive_query(path, "SELECT count(*) FROM reports"), "0");
}

TEST(Archive, RefusesWhatIsNotItsOwnAndLeavesItAsItWas) {
  TempDir dir("gmreport-archive");
  std::string text = dir.write("notes.txt", "not a database, just some notes\n");
  std::string damaged = dir.path("damaged.sqlite");
  std::string foreign = dir.path("foreign.sqlite");
  std::string newer = dir.path("newer.sqlite");
  // `foreign` sets no application_id. `newer` sets one along with version 2, and is expected to be
  // refused for its version and not as another program's file.
  for (auto [path, sql] : {std::pair{foreign, "CREATE TABLE t (x); INSERT INTO t VALUES (1);"},
                           std::pair{newer,
                                     "PRAGMA application_id = 1196249680; "
                                     "PRAGMA user_version = 2; CREATE TABLE t (x);"}}) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    // A database whose header survived and whose pages did not.
    Failure failure;
    // Opening for write creates a real archive, whose pages are then overwritten below.
    auto archive = open(damaged, Archive::Access::kWrite, &failure);
    ASSERT_TRUE(archive);
  }
  std::string bytes = read_file(damaged);
  // The SQLite header is the first 100 bytes. Leaving it intact makes SQLite accept the file as a
  // database and fail on its first page, so the message differs from that of notes.txt.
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
                  " has schema version 2, newer than this gmreport (1); use a newer gmreport"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string before = read_file(c.path);
    // Write access must refuse as well, although it is the mode that may create an archive. The
    // bytes are compared after both attempts.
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
