// The SQLite archive through the built gmreport: its default place;
// another process holding the write lock; a file that is not an archive;
// an add killed half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/e2e/gmreport_e2e.h"
#include "tests/gmreport/archive_query.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/built_program.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmreport::test::archive_query;
using gmreport::test::ReportText;

// What both stores share is in gmreport_archive_stores_test.cc; here the
// default place, show and export to a file.
TEST(GmreportArchive, TheDefaultPlaceShowAndExportToAFile) {
  TempDir dir("gmreport-archive");
  write_archive_reports(dir);
  // No --db is given, so the archive has to land in the default place, checked below under the
  // temporary directory. The order of the arguments fixes the ids the later steps use: 1992.dat is
  // 1 and other.dat is 2.
  ChildResult add = run_gmreport({"archive", "add", "1992.dat", "other.dat"}, dir.path(),
                                 {{"GM_ARCHIVE", ""}, {"GM_METER", ""}, {"TZ", "UTC0"}});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out, "added 1992.dat as id 1\nadded other.dat as id 2\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path("xdg/gmtools/calibrations.sqlite")));

  // Export takes no --db either, so it must find the same default archive. The file it writes has
  // to equal the one that was added, with nothing reformatted.
  ChildResult to_file = run_gmreport({"archive", "export", "1", "-o", "back.dat"}, dir.path());
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(read_file(dir.path("back.dat")), read_file(dir.path("1992.dat")));

  // TZ is pinned so that the +00:00 offsets expected below do not depend on the machine's zone.
  // The first check stops at "added " because the time after it changes with each run.
  ChildResult show = run_gmreport({"archive", "show", "2"}, dir.path(), {{"TZ", "UTC0"}});
  EXPECT_EQ(show.status, 0);
  EXPECT_TRUE(
      show.out.starts_with("id 2, meter unknown, unloaded 1990-05-14T09:05:00+00:00, "
                           "added "))
      << show.out;
  EXPECT_NE(
      show.out.find("other.dat: channel 1, unloaded 1990-05-14T09:05:00+00:00\n  probe HPS-71, "
                    "serial 5\n"),
      std::string::npos)
      << show.out;
}

TEST(GmreportArchive, ABadMeterSettingIsAUsageErrorBeforeAnythingIsOpened) {
  TempDir dir("gmreport-archive");
  write_archive_reports(dir);
  // "bench 7" is only 7 characters long, well within the 64 allowed, so the space alone makes it
  // invalid.
  ChildResult add = run_gmreport({"archive", "add", "--db=a.sqlite", "1990.dat"}, dir.path(),
                                 {{"GM_METER", "bench 7"}});
  EXPECT_EQ(add.status, 64);
  EXPECT_EQ(add.err,
            "gmreport: GM_METER takes a meter id (1 to 64 visible characters, no spaces), not "
            "'bench 7'\n");
  // The database did not exist before the run, so its absence shows that the setting was refused
  // before an archive was created.
  EXPECT_FALSE(std::filesystem::exists(dir.path("a.sqlite")));
}

TEST(GmreportArchive, AnotherProcessHoldingTheWriteLock) {
  TempDir dir("gmreport-archive");
  write_archive_reports(dir);
  std::string db = dir.path("a.sqlite");
  ASSERT_EQ(run_gmreport({"archive", "add", "--db=" + db, "1990.dat"}, dir.path()).status, 0);

  // This test's process is the other writer.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
  // IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would take none until the first
  // statement that needs it, and the add below would not be blocked.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The clock starts before the child does, so start-up time counts too. Only the lower bound is
  // checked: --wait=0.3 is 300 ms, and a slow machine can only add to it.
  auto start = std::chrono::steady_clock::now();
  ChildResult locked =
      run_gmreport({"archive", "add", "--db=" + db, "--wait=0.3", "1991.dat"}, dir.path());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(locked.status, 75);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err, "gmreport: archive " + db +
                            " is locked by another program (waited 300 ms); try again when it "
                            "has finished\ngmreport: nothing was added to " +
                            db + "\n");
  // Readers are not held up by a writer that has not begun to commit.
  EXPECT_EQ(run_gmreport({"archive", "list", "--db=" + db, "--wait=0.3"}, dir.path()).status, 0);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  ChildResult after = run_gmreport({"archive", "add", "--db=" + db, "1991.dat"}, dir.path());
  EXPECT_EQ(after.status, 0) << after.err;
  // One report from the first add and one from the retry; the refused add contributed none.
  EXPECT_EQ(archive_query(db, "SELECT count(*) FROM reports"), "2");
}

TEST(GmreportArchive, AFileThatIsNotAnArchiveIsLeftAlone) {
  TempDir dir("gmreport-archive");
  write_archive_reports(dir);
  std::string notes = dir.write("notes.sqlite", "Calibration notes, not a database.\n");
  ChildResult result = run_gmreport({"archive", "add", "--db=" + notes, "1990.dat"}, dir.path());
  EXPECT_EQ(result.status, 65);
  // The words in brackets are SQLite's own message for a file without its header.
  EXPECT_EQ(result.err, "gmreport: " + notes +
                            " is not a gmreport archive (file is not a database); it was left "
                            "as it is\n");
  EXPECT_EQ(read_file(notes), "Calibration notes, not a database.\n");
  EXPECT_FALSE(std::filesystem::exists(notes + "-journal"));
}

TEST(GmreportArchive, AnAddKilledHalfWayLeavesWhatWasThere) {
  TempDir dir("gmreport-archive");
  write_archive_reports(dir);
  std::string db = dir.path("a.sqlite");
  ASSERT_EQ(run_gmreport({"archive", "add", "--db=" + db, "1990.dat"}, dir.path()).status, 0);

  // The add reads its files one after another inside its transaction;
  // the second is a FIFO, so the add waits there with the first stored
  // but not committed.
  std::string fifo = dir.path("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildSetup setup;
  setup.directory = dir.path();
  // Started without waiting, because this add cannot finish while the FIFO has no data and the
  // test has to act in the meantime.
  pid_t pid = start_child(
      {built_program("gmreport"), "archive", "add", "--db=" + db, "1991.dat", "fifo.dat"}, setup);
  ASSERT_GT(pid, 0);
  int writer = -1;
  // Up to 2000 tries 5 ms apart, about 10 seconds. A blocking open would hang the test if gmreport
  // exited before reaching the FIFO.
  for (int i = 0; i < 2000 && writer < 0; ++i) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until it reads
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(writer, 0) << "gmreport never opened the FIFO";
  EXPECT_TRUE(std::filesystem::exists(db + "-journal")) << "no write in progress";
  // SIGKILL cannot be caught, so gmreport gets no chance to roll back or tidy up. Waiting for the
  // child also ensures its file locks are gone before the archive is opened again.
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_child(pid), 128 + SIGKILL);
  // Closed only after the child is dead: an earlier close would give it end of file, and the add
  // could move on from the wait.
  close(writer);

  // This is the first open after the kill, so recovery from the interrupted transaction is left to
  // an ordinary list command.
  ChildResult list = run_gmreport({"archive", "list", "--db=" + db}, dir.path());
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("1990.dat"), std::string::npos);
  EXPECT_EQ(list.out.find("1991.dat"), std::string::npos);
  EXPECT_EQ(archive_query(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(archive_query(db, "SELECT count(*) FROM reports"), "1");
  // These rows belong to 1990.dat alone; factors left over from the killed add would raise the
  // count even if its row in reports were gone.
  EXPECT_EQ(archive_query(db, "SELECT count(*) FROM factors"), "187");
  // Getting id 2 shows that the killed add used up no id and that the archive still accepts
  // writes.
  EXPECT_EQ(run_gmreport({"archive", "add", "--db=" + db, "1991.dat"}, dir.path()).out,
            "added 1991.dat as id 2\n");
}

}  // namespace
}  // namespace gm::e2e
