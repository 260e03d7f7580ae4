// An interrupt that lands while a report is being written: the new file
// that report was going to is removed and the report's name keeps what it
// held, the reports before it stay whole and the ones after it are never
// created.
//
// The signal has to arrive between the report's open and its close, which
// no outside process can time. The reports go through a store that passes
// every call on to the host's and, once armed, raises the interrupt flag
// half-way through the second report's write or just after its close, as
// the handler would have done had SIGINT come then.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "caldump/caldump.h"
#include "caldump/report_files.h"
#include "caldump/uart_link.h"
#include "calibration/channel_report_text.h"
#include "platform/file_store.h"
#include "tests/caldump/absent_reports.h"
#include "tests/support/file_text.h"
#include "tests/support/pending_interrupt.h"
#include "tests/support/temp_dir.h"

namespace gm::caldump {
namespace {

enum class Moment { kNone, kAfterWrite, kAfterClose };

void PrintTo(Moment moment, std::ostream* out) {
  *out << (moment == Moment::kAfterWrite ? "in the write" : "at the close");
}

const char kSecondReportTitle[] = "GAUSSMETER CHANNEL-2\r\n";

long size_on_disk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The host's files, with the interrupt raised at `moment` of the second
// report; `bytes_on_disk` is that report's size when it came.
class InterruptingStore final : public FileStore {
 public:
  explicit InterruptingStore(Moment moment) : moment_(moment) {}
  long bytes_on_disk = -1;

  FileKind kind_of(const std::string& path) override { return host_.kind_of(path); }
  std::unique_ptr<WritableFile> create_new(const std::string& path, OsError* error) override {
    std::unique_ptr<WritableFile> file = host_.create_new(path, error);
    if (file == nullptr) return file;
    return std::make_unique<File>(*this, std::move(file), path);
  }
  std::unique_ptr<WritableFile> open_in_place(const std::string& path, OsError* error) override {
    return host_.open_in_place(path, error);
  }
  bool sync_file(const std::string& path, OsError* error) override {
    return host_.sync_file(path, error);
  }
  bool replace(const std::string& from, const std::string& to, OsError* error) override {
    return host_.replace(from, to, error);
  }
  bool remove(const std::string& path, OsError* error) override {
    return host_.remove(path, error);
  }

 private:
  class File final : public WritableFile {
   public:
    File(InterruptingStore& store, std::unique_ptr<WritableFile> file, std::string path)
        : store_(store), file_(std::move(file)), path_(std::move(path)) {}

    bool write(std::string_view bytes, OsError* error) override {
      armed_ = store_.moment_ != Moment::kNone && bytes.starts_with(kSecondReportTitle);
      if (!armed_ || store_.moment_ != Moment::kAfterWrite) return file_->write(bytes, error);
      // The signal comes half-way through the report: the first half is on
      // the disk when the handler runs, and the write then goes on to its end.
      std::size_t half = bytes.size() / 2;
      bool written = file_->write(bytes.substr(0, half), error);
      store_.bytes_on_disk = size_on_disk(path_);
      set_interrupt(SIGINT);
      return file_->write(bytes.substr(half), error) && written;
    }
    bool sync(OsError* error) override { return file_->sync(error); }
    bool close(OsError* error) override {
      bool at_close = armed_ && store_.moment_ == Moment::kAfterClose;
      if (at_close) store_.bytes_on_disk = size_on_disk(path_);
      bool closed = file_->close(error);
      if (at_close) set_interrupt(SIGINT);
      armed_ = false;
      return closed;
    }

   private:
    InterruptingStore& store_;
    std::unique_ptr<WritableFile> file_;
    std::string path_;
    bool armed_ = false;
  };

  Moment moment_;
  HostFileStore host_;
};

// The three reports of absent channels, with the interrupt armed for
// `moment` and the flag lowered again at the end whatever happened.
struct Store {
  InterruptingStore store;
};
struct Reports : Store, AbsentReports {
  testing::InterruptFlagReset interrupt_reset;

  explicit Reports(Moment moment) : Store{InterruptingStore(moment)}, AbsentReports(&store) {}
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
  EXPECT_GT(r.store.bytes_on_disk, 0);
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
  EXPECT_GT(r.store.bytes_on_disk, 0);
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
