// The archive through the built gmreport: adding twice, listing, giving
// a report back byte for byte, a probe's history; another process
// holding the write lock; a file that is not an archive; an add killed
// half-way.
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

// Three calibrations of probe 1042387 a year apart, and one of another probe.
void write_reports(const TempDir& dir) {
  dir.write("1990.dat", ReportText().factor(0, 0, "0.998100").factor(3, 2, "1.000430").text());
  dir.write("1991.dat", ReportText()
                            .date("DATE 05-20-1991   TIME 10:00")
                            .factor(0, 0, "0.998300")  // +200
                            .factor(0, 1, "0.999950")  // -50
                            .factor(3, 2, "1.000430")
                            .text());
  dir.write("1992.dat", ReportText()
                            .channel('2')
                            .date("DATE 06-01-1992   TIME 08:30")
                            .factor(0, 0, "0.998300")
                            .factor(0, 1, "0.999950")
                            .factor(3, 2, "1.000400")  // -30
                            .text());
  dir.write("other.dat", ReportText().probe("HPS-71", "5").text());
}

TEST(GmreportArchive, AddListExportAndHistory) {
  TempDir dir("gmreport-archive");
  write_reports(dir);
  // Added out of date order; the default place under XDG_DATA_HOME.
  ChildResult add =
      run_gmreport({"archive", "add", "1992.dat", "1990.dat", "other.dat"}, dir.path());
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out, "added 1992.dat as id 1\nadded 1990.dat as id 2\nadded other.dat as id 3\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path("xdg/gmtools/calibrations.sqlite")));

  ChildResult again = run_gmreport({"archive", "add", "1990.dat", "1991.dat"}, dir.path());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out,
            "1990.dat is already stored as id 2 (same bytes); nothing added\n"
            "added 1991.dat as id 4\n");

  ChildResult list = run_gmreport({"archive", "list", "--probe=1042387"}, dir.path());
  EXPECT_EQ(list.status, 0);
  std::vector<std::string> ids;
  for (std::size_t at = list.out.find('\n'); at + 1 < list.out.size();
       at = list.out.find('\n', at + 1)) {
    ids.push_back(list.out.substr(at + 1, list.out.find(' ', at + 1) - at - 1));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "4", "1"}));  // by calibration date

  ChildResult exported = run_gmreport({"archive", "export", "4"}, dir.path());
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out, read_file(dir.path("1991.dat")));
  ChildResult to_file = run_gmreport({"archive", "export", "1", "-o", "back.dat"}, dir.path());
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(read_file(dir.path("back.dat")), read_file(dir.path("1992.dat")));
  EXPECT_EQ(run_gmreport({"archive", "export", "9"}, dir.path()).status, 66);

  ChildResult show = run_gmreport({"archive", "show", "3"}, dir.path());
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.out.find("other.dat: channel 1, unloaded 1990-05-14T09:05\n  probe HPS-71, "
                          "serial 5\n"),
            std::string::npos)
      << show.out;

  ChildResult history =
      run_gmreport({"history", "--probe=1042387", "--table=probe_lin"}, dir.path());
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(history.out,
            "probe HPT-4812A, serial 1042387: 3 calibrations\n"
            "id 2  1990-05-14 09:05  channel 1  1990.dat\n"
            "id 4  1991-05-20 10:00  channel 1  1991.dat\n"
            "  PROBE LINEARITY FACTORS                 +200 ppm at 30000.0\n"
            "id 1  1992-06-01 08:30  channel 2  1992.dat\n"
            "  PROBE LINEARITY FACTORS                 0 ppm\n");
  ChildResult all_tables = run_gmreport({"history", "--probe=1042387"}, dir.path());
  EXPECT_NE(all_tables.out.find("  METER RANGE MATCHING FACTORS            -30 ppm at 300.0\n"),
            std::string::npos)
      << all_tables.out;
  ChildResult unknown = run_gmreport({"history", "--probe=77"}, dir.path());
  EXPECT_EQ(unknown.status, 66);
  EXPECT_EQ(unknown.err, "gmreport: no report of probe 77 in " + dir.path() +
                             "/xdg/gmtools/calibrations.sqlite\n");

  ChildResult plot = run_gmreport({"history", "--probe=1042387", "--plot=drift.svg"}, dir.path());
  EXPECT_EQ(plot.status, 0) << plot.err;
  EXPECT_NE(read_file(dir.path("drift.svg")).find("<svg"), std::string::npos);
}

TEST(GmreportArchive, AnotherProcessHoldingTheWriteLock) {
  TempDir dir("gmreport-archive");
  write_reports(dir);
  std::string db = dir.path("a.sqlite");
  ASSERT_EQ(run_gmreport({"archive", "add", "--db=" + db, "1990.dat"}, dir.path()).status, 0);

  // This test's process is the other writer.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto start = std::chrono::steady_clock::now();
  ChildResult locked =
      run_gmreport({"archive", "add", "--db=" + db, "--wait=0.3", "1991.dat"}, dir.path());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(locked.status, 75);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err, "gmreport: archive " + db +
                            " is locked by another program (waited 300 ms); try again when it "
                            "has finished\n");
  // Readers are not held up by a writer that has not begun to commit.
  EXPECT_EQ(run_gmreport({"archive", "list", "--db=" + db, "--wait=0.3"}, dir.path()).status, 0);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  ChildResult after = run_gmreport({"archive", "add", "--db=" + db, "1991.dat"}, dir.path());
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(archive_query(db, "SELECT count(*) FROM reports"), "2");
}

TEST(GmreportArchive, AFileThatIsNotAnArchiveIsLeftAlone) {
  TempDir dir("gmreport-archive");
  write_reports(dir);
  std::string notes = dir.write("notes.sqlite", "Calibration notes, not a database.\n");
  ChildResult result = run_gmreport({"archive", "add", "--db=" + notes, "1990.dat"}, dir.path());
  EXPECT_EQ(result.status, 65);
  EXPECT_EQ(result.err, "gmreport: " + notes +
                            " is not a gmreport archive (file is not a database); it was left "
                            "as it is\n");
  EXPECT_EQ(read_file(notes), "Calibration notes, not a database.\n");
  EXPECT_FALSE(std::filesystem::exists(notes + "-journal"));
}

TEST(GmreportArchive, AnAddKilledHalfWayLeavesWhatWasThere) {
  TempDir dir("gmreport-archive");
  write_reports(dir);
  std::string db = dir.path("a.sqlite");
  ASSERT_EQ(run_gmreport({"archive", "add", "--db=" + db, "1990.dat"}, dir.path()).status, 0);

  // The add reads its files one after another inside its transaction;
  // the second is a FIFO, so the add waits there with the first stored
  // but not committed.
  std::string fifo = dir.path("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildSetup setup;
  setup.directory = dir.path();
  pid_t pid = start_child(
      {built_program("gmreport"), "archive", "add", "--db=" + db, "1991.dat", "fifo.dat"}, setup);
  ASSERT_GT(pid, 0);
  int writer = -1;
  for (int i = 0; i < 2000 && writer < 0; ++i) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until it reads
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(writer, 0) << "gmreport never opened the FIFO";
  EXPECT_TRUE(std::filesystem::exists(db + "-journal")) << "no write in progress";
  kill(pid, SIGKILL);
  EXPECT_EQ(wait_child(pid), 128 + SIGKILL);
  close(writer);

  ChildResult list = run_gmreport({"archive", "list", "--db=" + db}, dir.path());
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("1990.dat"), std::string::npos);
  EXPECT_EQ(list.out.find("1991.dat"), std::string::npos);
  EXPECT_EQ(archive_query(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(archive_query(db, "SELECT count(*) FROM reports"), "1");
  EXPECT_EQ(archive_query(db, "SELECT count(*) FROM factors"), "187");
  EXPECT_EQ(run_gmreport({"archive", "add", "--db=" + db, "1991.dat"}, dir.path()).out,
            "added 1991.dat as id 2\n");
}

}  // namespace
}  // namespace gm::e2e
