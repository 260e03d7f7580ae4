// An interrupt that lands while a report is being written: the new file
// that report was going to is removed and the report's name keeps what it
// held, the reports before it stay whole and the ones after it are never
// created.
//
// The signal has to arrive between the report's open and its close, which
// no outside process can time. This binary is linked with
// -Wl,--wrap=fwrite,--wrap=fclose: every fwrite and fclose in it goes
// through the wrappers below, which pass the call on and, once armed, raise
// the interrupt flag half-way through the second report's write or just
// after its close, as the handler would have done had SIGINT come then.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "caldump/caldump.h"
#include "caldump/report_files.h"
#include "caldump/uart_link.h"
#include "tests/caldump/absent_reports.h"
#include "tests/support/file_text.h"
#include "tests/support/pending_interrupt.h"
#include "tests/support/temp_dir.h"

namespace {

enum class Moment { kNone, kAfterWrite, kAfterClose };

// What the wrappers are armed for, and what they saw. Plain globals: the
// wrappers are C functions called from anywhere in the binary.
Moment g_moment = Moment::kNone;
std::FILE* g_armed_file = nullptr;  // the report being written to, once recognised
long g_bytes_on_disk = -1;          // its size when the interrupt came

void PrintTo(Moment moment, std::ostream* out) {
  *out << (moment == Moment::kAfterWrite ? "in the write" : "at the close");
}

const char kSecondReportTitle[] = "GAUSSMETER CHANNEL-2\r\n";

bool is_second_report(const void* data, std::size_t bytes) {
  std::size_t title = sizeof kSecondReportTitle - 1;
  return bytes >= title && std::memcmp(data, kSecondReportTitle, title) == 0;
}

long size_on_disk(std::FILE* file) {
  struct stat st {};
  return fstat(fileno(file), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

extern "C" {
std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file);
int __real_fclose(std::FILE* file);

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* file) {
  if (g_moment == Moment::kNone || !is_second_report(data, size * count)) {
    return __real_fwrite(data, size, count, file);
  }
  g_armed_file = file;
  if (g_moment != Moment::kAfterWrite) return __real_fwrite(data, size, count, file);
  // The signal comes half-way through the report: the first half is on the
  // disk when the handler runs, and the write then goes on to its end.
  std::size_t half = count / 2;
  std::size_t written = __real_fwrite(data, size, half, file);
  std::fflush(file);
  g_bytes_on_disk = size_on_disk(file);
  gm::set_interrupt(SIGINT);
  return written +
         __real_fwrite(static_cast<const char*>(data) + half * size, size, count - half, file);
}

int __wrap_fclose(std::FILE* file) {
  bool armed = g_moment == Moment::kAfterClose && file == g_armed_file;
  if (armed) {
    std::fflush(file);
    g_bytes_on_disk = size_on_disk(file);
  }
  int result = __real_fclose(file);
  if (armed) gm::set_interrupt(SIGINT);
  return result;
}
}

namespace gm::caldump {
namespace {

// The three reports of absent channels, with the wrappers armed for
// `moment` and disarmed again at the end whatever happened.
struct Reports : AbsentReports {
  testing::InterruptFlagReset interrupt_reset;

  explicit Reports(Moment moment) { g_moment = moment; }
  ~Reports() {
    g_moment = Moment::kNone;
    g_armed_file = nullptr;
    g_bytes_on_disk = -1;
  }
  // The signal that ended the phase, or 0 when it ran to its end.
  int write_until_interrupted() {
    try {
      write_channel_files(*cd);
    } catch (const Interrupted& interrupted) {
      return interrupted.signal_number;
    }
    return 0;
  }
};

class InterruptedReport : public ::testing::TestWithParam<Moment> {};

TEST_P(InterruptedReport, CutReportNeverReachesItsName) {
  Reports r(GetParam());
  write_file(r.dir.path("two.dat"), "an earlier run's report");
  ASSERT_EQ(r.write_until_interrupted(), SIGINT) << "the interrupt did not end the phase";
  // Part of channel 2's report was on the disk when the signal came; its
  // new file is gone and its name still holds the earlier report.
  EXPECT_GT(g_bytes_on_disk, 0);
  EXPECT_EQ(read_file(r.dir.path("two.dat")), "an earlier run's report");
  EXPECT_EQ(names_in(r.dir.path()), (std::vector<std::string>{"one.dat", "two.dat"}));
  // The report before it is whole; the one after it was never made.
  std::error_code error;
  EXPECT_EQ(std::filesystem::file_size(r.dir.path("one.dat"), error),
            format_channel_report(*r.cd, '1', kRunTime).size());
  EXPECT_FALSE(std::filesystem::exists(r.dir.path("three.dat")));
}

INSTANTIATE_TEST_SUITE_P(Moments, InterruptedReport,
                         ::testing::Values(Moment::kAfterWrite, Moment::kAfterClose),
                         [](const ::testing::TestParamInfo<Moment>& moment) {
                           return moment.param == Moment::kAfterWrite ? "InTheWrite" : "AtTheClose";
                         });

// A report name that is a symbolic link into another directory: the new
// file is made beside the link's target, and the interrupt leaves the
// link, its target and both directories as they were.
TEST(InterruptedReportLink, TargetKeepsWhatItHeld) {
  Reports r(Moment::kAfterWrite);
  std::filesystem::create_directory(r.dir.path("elsewhere"));
  write_file(r.dir.path("elsewhere/target.dat"), "an earlier run's report");
  std::filesystem::create_symlink("elsewhere/target.dat", r.dir.path("two.dat"));
  ASSERT_EQ(r.write_until_interrupted(), SIGINT);
  EXPECT_GT(g_bytes_on_disk, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(r.dir.path("two.dat")));
  EXPECT_EQ(read_file(r.dir.path("elsewhere/target.dat")), "an earlier run's report");
  EXPECT_EQ(names_in(r.dir.path("elsewhere")), std::vector<std::string>{"target.dat"});
  EXPECT_EQ(names_in(r.dir.path()), (std::vector<std::string>{"elsewhere", "one.dat", "two.dat"}));
}

// Run to its end, a report through a link replaces the link's target and
// leaves the link.
TEST(InterruptedReportLink, CompleteReportReplacesTheTarget) {
  Reports r(Moment::kNone);
  std::filesystem::create_directory(r.dir.path("elsewhere"));
  write_file(r.dir.path("elsewhere/target.dat"), "an earlier run's report");
  std::filesystem::create_symlink("elsewhere/target.dat", r.dir.path("two.dat"));
  ASSERT_EQ(r.write_until_interrupted(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(r.dir.path("two.dat")));
  EXPECT_EQ(read_file(r.dir.path("elsewhere/target.dat")),
            format_channel_report(*r.cd, '2', kRunTime));
  EXPECT_EQ(names_in(r.dir.path("elsewhere")), std::vector<std::string>{"target.dat"});
}

}  // namespace
}  // namespace gm::caldump
