/*
 * Checks the channel report twice over: as text from format_channel_report, and as the files
 * write_channel_files leaves behind. Both work on the Caldump state that AbsentReports builds,
 * which a test alters before the call. The first tests write into a temporary directory and read
 * the results back. The later ones go through StoredReports, whose in-memory store logs its
 * operations in order and can be told to fail at one of them, so they can check the order of steps
 * and the clean-up as well as the final contents.
 */
#include "caldump/report_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include "calibration/channel_report_text.h"
#include "tests/caldump/absent_reports.h"
#include "tests/support/fake_file_store.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {
namespace {

// Splits at CR LF pairs and drops the pairs. Text after the last pair is not returned but fails
// the expectation: "a\r\nb" gives one line, with start at 3 and the size at 4. Empty text gives no
// lines and passes.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// The whole text is compared with the stored file, so spacing and line ends count too. The line
// count then shows that the stored file itself ends in CR LF and has the length the indexes in the
// next test rely on.
TEST(ReportFiles, AbsentChannelListsTheBuiltInDefaults) {
  AbsentReports r;
  std::string expected = read_file(GM_CALDUMP_TEST_DATA "/absent_channel2.DAT");
  EXPECT_EQ(format_channel_report(*r.cd, '2', kRunTime), expected);
  EXPECT_EQ(lines_of(expected).size(), 226u);
}

TEST(ReportFiles, UnloadedFactorsAndProbeTexts) {
  AbsentReports r;
  Caldump& cd = *r.cd;
  std::strcpy(cd.probe_model[0], "HALL-X");
  std::strcpy(cd.probe_serial[0], "100000");
  // The factor tables are flat pairs with the value at the odd index, so row n is set through [2 *
  // n + 1]. Row 0 of probe_lin prints at lines[6] and row 38 at lines[44], which is 6 + 38.
  cd.probe_lin[0][1] = 6.5535f;
  cd.probe_lin[0][2 * 38 + 1] = 0.0f;
  cd.chan_match[0][2 * 6 + 1] = 1.03125f;
  cd.chan_rev[0][2 * 6 + 1] = 0.9999f;
  cd.chan_lin1[0][1] = 1.0012f;
  cd.chan_lin7[0][2 * 10 + 1] = 123456.75f;
  // The sign of a NaN must not reach the report: this value and the negative one after it both
  // print as "nan", while the infinity keeps its sign as "-inf".
  cd.chan_freq[0][1] = std::numeric_limits<float>::quiet_NaN();
  cd.chan_freq[0][3] = -std::numeric_limits<float>::quiet_NaN();
  cd.chan_freq[0][5] = -std::numeric_limits<float>::infinity();
  // The date is given as year, day, month and the time as minute, hour, but they print as
  // month-day-year and hour:minute. Day 1 of month 12 therefore reads 12-01-2031; swapped fields
  // would show 01-12-2031.
  std::vector<std::string> lines =
      lines_of(format_channel_report(cd, '1', {{2031, 1, 12}, {59, 23, 0, 0}}));
  ASSERT_EQ(lines.size(), 226u);
  EXPECT_EQ(lines[0], "GAUSSMETER CHANNEL-1");
  EXPECT_EQ(lines[1], "DATE 12-01-2031   TIME 23:59");
  EXPECT_EQ(lines[2], "PROBE MODEL: HALL-X  PROBE SERIAL: 100000");
  EXPECT_EQ(lines[6], " 30000.0 6.553500");
  EXPECT_EQ(lines[44], "-30000.0 0.000000");
  EXPECT_EQ(lines[45], "");
  EXPECT_EQ(lines[46], "PROBE FREQUENCY FACTORS");
  EXPECT_EQ(lines[67], "    20.0 nan");
  EXPECT_EQ(lines[68], "    25.0 nan");
  EXPECT_EQ(lines[69], "    30.0 -inf");
  EXPECT_EQ(lines[109], "METER RANGE MATCHING FACTORS");
  EXPECT_EQ(lines[117], "3000000.0 1.031250");
  EXPECT_EQ(lines[127], "-3000000.0 0.999900");
  EXPECT_EQ(lines[131], "     0.3 1.001200");
  // A value wider than its neighbours is printed in full, not cut to a column. Row 10 of chan_lin7
  // is also the last line of the report.
  EXPECT_EQ(lines[225], "3300000.0 123456.750000");
}

TEST(ReportFiles, ThreeFilesWithOneDateAndTime) {
  AbsentReports r;
  r.cd->probe_serial[2][0] = '7';
  write_channel_files(*r.cd);
  EXPECT_EQ(r.cd->ERROR_CODE, 0);
  // One clock reading serves all three reports, so their headings can't differ even if the minute
  // changes while they are written.
  EXPECT_EQ(r.rig.clock.reads, 1);
  std::string two = read_file(r.dir.path("two.dat"));
  EXPECT_EQ(two, read_file(GM_CALDUMP_TEST_DATA "/absent_channel2.DAT"));
  EXPECT_EQ(lines_of(read_file(r.dir.path("one.dat")))[1], "DATE 05-14-1990   TIME 09:05");
  EXPECT_EQ(lines_of(read_file(r.dir.path("three.dat")))[2],
            "PROBE MODEL: no probe connected  PROBE SERIAL: 7");
}

// Reports are written in channel order, and a later one replaces the earlier one of the same name
// without an error from this phase.
TEST(ReportFiles, SameNameTwiceKeepsTheLaterChannel) {
  AbsentReports r;
  r.cd->filename_3 = r.cd->filename_1;
  write_channel_files(*r.cd);
  EXPECT_EQ(lines_of(read_file(r.dir.path("one.dat")))[0], "GAUSSMETER CHANNEL-3");
}

// The three channels show the three outcomes: the report before the failure stays complete, the
// one whose directory is missing sets the error, and the one after it is never started, so its
// earlier contents survive.
TEST(ReportFiles, FirstFailingFileEndsThePhaseWithErrorThree) {
  AbsentReports r;
  r.cd->filename_2 = r.dir.path("no-such-dir/two.dat");
  { std::ofstream(r.dir.path("three.dat")) << "older"; }
  write_channel_files(*r.cd);
  EXPECT_EQ(r.cd->ERROR_CODE, 3);
  EXPECT_EQ(lines_of(read_file(r.dir.path("one.dat"))).size(), 226u);
  EXPECT_EQ(read_file(r.dir.path("three.dat")), "older");
}

TEST(ReportFiles, WriteFailureIsErrorThreeAndLeavesTheDevice) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  AbsentReports r;
  r.cd->filename_1 = "/dev/full";
  write_channel_files(*r.cd);
  EXPECT_EQ(r.cd->ERROR_CODE, 3);
  // Opening /dev/full succeeds but writing to it fails for lack of space. It must still be a
  // character device afterwards: replacing it by a rename, or removing it on failure, would
  // destroy the device entry.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  EXPECT_FALSE(std::filesystem::exists(r.dir.path("two.dat")));
}

TEST(ReportFiles, LongNameIsKeptWhole) {
  AbsentReports r;
  std::string name = r.dir.path("a-report-name-much-longer-than-nineteen.dat");
  r.cd->filename_1 = name;
  write_channel_files(*r.cd);
  EXPECT_EQ(r.cd->ERROR_CODE, 0);
  // The lookup uses the full name, so a report stored under a shortened one would fail here even
  // with ERROR_CODE 0.
  EXPECT_TRUE(std::filesystem::exists(name));
}

// The reports of absent channels written to a store held in memory, as
// r/one.dat, r/two.dat and r/three.dat; `old` already there under each.
struct StoredReports {
  // Must stay declared before r, which is given its address. Members are built in this order and
  // destroyed in reverse, so the store exists for as long as r does.
  FakeFileStore files;
  AbsentReports r{&files};

  StoredReports() {
    r.cd->filename_1 = "r/one.dat";
    r.cd->filename_2 = "r/two.dat";
    r.cd->filename_3 = "r/three.dat";
    for (const char* name : {"r/one.dat", "r/two.dat", "r/three.dat"}) files.put(name, "old");
  }
  // The new file the first report went to: the name of the first create.
  std::string first_temporary() const {
    // The name ends in random letters and so has to be read from the log. Cutting the seven
    // characters of "create " from "create r/.one.dat.AbC123" leaves "r/.one.dat.AbC123".
    const std::string& create = files.effects().at(0);
    EXPECT_TRUE(create.starts_with("create r/.one.dat.")) << create;
    return create.substr(std::strlen("create "));
  }
};

// report_files.h: each report goes to a new file beside its name, is
// forced onto the disk, and only then renamed over the name; the rename
// is put on the disk too (file_store.h: the directory is synced).
TEST(ReportFileEffects, NewFileBesideTheNameIsSyncedThenRenamedOverIt) {
  StoredReports s;
  write_channel_files(*s.r.cd);
  ASSERT_EQ(s.r.cd->ERROR_CODE, 0);
  std::string temporary = s.first_temporary();
  ASSERT_EQ(temporary.size(), std::strlen("r/.one.dat.") + 6) << "six random letters";
  std::vector<std::string> first(s.files.effects().begin(), s.files.effects().begin() + 6);
  EXPECT_EQ(first, (std::vector<std::string>{
                       "create " + temporary,
                       "write " + temporary + " 4142",  // the size of absent_channel2.DAT
                       "sync " + temporary,
                       "close " + temporary,
                       "rename " + temporary + " r/one.dat",
                       "sync directory r",
                   }));
  // Three reports of six steps make 18, so no further operation is hidden behind the six compared
  // above.
  EXPECT_EQ(s.files.effects().size(), 18u) << "the same six for each report";
  EXPECT_EQ(s.files.content("r/two.dat"), read_file(GM_CALDUMP_TEST_DATA "/absent_channel2.DAT"));
  // The names come back sorted, which puts three before two. No temporary name is left among them.
  EXPECT_EQ(s.files.names(), (std::vector<std::string>{"r/one.dat", "r/three.dat", "r/two.dat"}));
}

// A failure at each step of the first report: the phase ends with
// ERROR_CODE 3 and the line report_files.h gives; the new file is removed
// and the name keeps what it held, unless the rename was made and only
// the directory's sync failed (the new report is then in place, but may
// not survive a power cut: a failed write).
TEST(ReportFileEffects, FailureAtEachStepRemovesTheNewFileAndNamesTheCause) {
  // The clean-up depends on how far the report got. A failed create leaves nothing to remove; a
  // failed write or sync still closes before removing; a failed close is not tried again. Once the
  // rename is made the temporary name is gone, so the last row has no remove. Failures of create
  // and rename read "cannot create", the others "cannot write".
  const struct {
    const char* effect;
    int error_number;
    std::vector<std::string> effects;  // TEMP: the new file
    const char* line;
    bool name_keeps_old;
  } cases[] = {
      {"create",
       EACCES,
       {"create TEMP failed"},
       "cannot create report r/one.dat (channel 1): Permission denied; no report of this run was "
       "written",
       true},
      {"write",
       ENOSPC,
       {"create TEMP", "write TEMP 4142 failed", "close TEMP", "remove TEMP"},
       "cannot write report r/one.dat (channel 1): No space left on device; no report of this run "
       "was written",
       true},
      {"sync",
       EIO,
       {"create TEMP", "write TEMP 4142", "sync TEMP failed", "close TEMP", "remove TEMP"},
       "cannot write report r/one.dat (channel 1): Input/output error; no report of this run was "
       "written",
       true},
      {"close",
       EFBIG,
       {"create TEMP", "write TEMP 4142", "sync TEMP", "close TEMP failed", "remove TEMP"},
       "cannot write report r/one.dat (channel 1): File too large; no report of this run was "
       "written",
       true},
      {"rename",
       EROFS,
       {"create TEMP", "write TEMP 4142", "sync TEMP", "close TEMP", "rename TEMP r/one.dat failed",
        "remove TEMP"},
       "cannot create report r/one.dat (channel 1): Read-only file system; no report of this "
       "run was written",
       true},
      {"sync directory",
       EIO,
       {"create TEMP", "write TEMP 4142", "sync TEMP", "close TEMP", "rename TEMP r/one.dat",
        "sync directory r failed"},
       "cannot write report r/one.dat (channel 1): Input/output error; no report of this run was "
       "written",
       false},
  };
  // The leading dot and six random letters are required, so in "rename r/.one.dat.AbC123
  // r/one.dat" only the first name becomes TEMP and the final name stays readable.
  const std::regex kTemporary(R"(r/\.one\.dat\.[A-Za-z0-9]{6})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    // A new store for each row keeps the injected failure and the logged operations of one row out
    // of the next.
    StoredReports s;
    s.files.fail(c.effect, c.error_number);
    write_channel_files(*s.r.cd);
    EXPECT_EQ(s.r.cd->ERROR_CODE, 3);
    EXPECT_EQ(report_failure_line(s.r.cd->reports, *s.r.cd), c.line);
    std::vector<std::string> effects;
    for (const std::string& effect : s.files.effects()) {
      effects.push_back(std::regex_replace(effect, kTemporary, "TEMP"));
    }
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(s.files.content("r/one.dat") == "old", c.name_keeps_old);
    EXPECT_EQ(s.files.content("r/two.dat"), "old") << "a report after the failure was touched";
    // Holds for every row: either the temporary file was removed or the rename used it up.
    EXPECT_EQ(s.files.names(), (std::vector<std::string>{"r/one.dat", "r/three.dat", "r/two.dat"}));
  }
}

// A name that is a device is written in place: no new file, no sync, no
// rename; the device gets the whole report.
TEST(ReportFileEffects, DeviceIsWrittenInPlace) {
  StoredReports s;
  // Replaces the regular file the constructor put there with an empty one of another kind.
  // Starting empty makes the size checked at the end the number of characters this run wrote.
  s.files.put("r/one.dat", "", FileKind::kOther);
  write_channel_files(*s.r.cd);
  ASSERT_EQ(s.r.cd->ERROR_CODE, 0);
  std::vector<std::string> first(s.files.effects().begin(), s.files.effects().begin() + 3);
  EXPECT_EQ(first, (std::vector<std::string>{"open r/one.dat", "write r/one.dat 4142",
                                             "close r/one.dat"}));
  EXPECT_EQ(s.files.content("r/one.dat")->size(), 4142u);
}

}  // namespace
}  // namespace gm::caldump
