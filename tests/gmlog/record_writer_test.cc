// The record writer over a fake file: where each record lands as the file
// ends at every offset of a page, the sync once a second of its clock, and
// a failure as a value after which nothing more is written.
#include "gmlog/record_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "gmlog/log_reader.h"
#include "tests/support/simulated_clock.h"

namespace gm::gmlog {
namespace {

// Keeps what is appended from `offset` on, counts syncs, and fails the
// append numbered `fail_at` (from 1) with `error_number`, taking nothing.
class FakeFile : public RecordFile {
 public:
  explicit FakeFile(std::uint64_t offset = 0) : offset_(offset) {}
  std::optional<OsError> append(std::string_view bytes) override {
    if (++appends == fail_at) return OsError{"write log.csv", error_number, ""};
    text += bytes;
    return std::nullopt;
  }
  std::optional<OsError> sync() override {
    ++syncs;
    return std::nullopt;
  }
  std::string name() const override { return "log.csv"; }
  std::optional<std::uint64_t> end_offset() const override { return offset_ + text.size(); }

  std::string text;
  int appends = 0, syncs = 0;
  int fail_at = 0;
  int error_number = ENOSPC;

 private:
  std::uint64_t offset_;
};

const Record kStart = Record::parse(R"({"type":"start","program":"gmlog","device":"sim"})");

// A mark event; its detail's length sets the record's size.
Record mark(std::size_t detail_length) {
  Record r = Record::parse(R"({"type":"event","channel":"all","utc":"2027-01-02T13:00:09.500000Z",
      "t":9.5,"kind":"mark"})");
  r["detail"] = std::string(detail_length, 'd');
  return r;
}

// The page rule as the log's forms define it (4096 bytes a page): a
// record that fits in what is left of its page goes there; one that does
// not starts the next page, behind blanks (jsonl) or a "#" comment line
// (csv); with one byte left no comment fits, and it runs on through the
// next page. Checked with the file ending at every offset of a page
// (the second, so that the first page's bytes lie before), for a record
// of a few hundred bytes and one longer than a page.
TEST(RecordWriter, ARecordNeverCrossesAPageWhereverTheFileEnds) {
  constexpr std::uint64_t kPage = 4096;
  SimulatedClock time;
  for (LogFormat format : {LogFormat::kCsv, LogFormat::kJsonl}) {
    for (std::size_t detail : {300u, 4096u}) {
      const Record record = mark(detail);
      const std::size_t size = format_record(record, format, kStart).size();
      for (std::uint64_t offset = kPage; offset < 2 * kPage; ++offset) {
        FakeFile file(offset);
        RecordWriter writer(file, format, kStart, time);
        ASSERT_EQ(writer.add(record), std::nullopt);

        std::uint64_t left = kPage - offset % kPage;
        std::uint64_t where = offset;  // the record's first byte
        if (size <= kPage && size > left) {
          where = offset + left;
          if (format == LogFormat::kCsv && left == 1) where += kPage;
        }
        ASSERT_EQ(file.text.size(), where - offset + size)
            << format_name(format) << ", " << size << " bytes at " << offset;
        const std::string padding = file.text.substr(0, where - offset);
        bool blanks = padding.find_first_not_of(' ') == std::string::npos;
        bool comment = padding.size() >= 2 && padding.front() == '#' && padding.back() == '\n' &&
                       padding.find_first_not_of(' ', 1) == padding.size() - 1;
        ASSERT_TRUE(format == LogFormat::kJsonl || padding.empty() ? blanks : comment)
            << format_name(format) << " at " << offset << ": \"" << padding << '"';
        if (size <= kPage) {
          ASSERT_EQ(where / kPage, (where + size - 1) / kPage) << offset;
        }
      }
    }
  }
}

// A file that does not say where it ends (a pipe) gets no padding.
TEST(RecordWriter, APipeGetsTheRecordsAsTheyAre) {
  class Pipe : public FakeFile {
   public:
    std::optional<std::uint64_t> end_offset() const override { return std::nullopt; }
  } pipe;
  SimulatedClock time;
  RecordWriter writer(pipe, LogFormat::kJsonl, kStart, time);
  ASSERT_EQ(writer.add(kStart), std::nullopt);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(writer.add(mark(300)), std::nullopt);
  EXPECT_EQ(pipe.text.find("  "), std::string::npos);
  EXPECT_EQ(parse_log(pipe.text, LogFormat::kJsonl).records.size(), 21u);
}

// On the disk at least once a second: records 0.4 s apart are synced at
// 1.2 s and 2.4 s of the writer's clock, not at every record.
TEST(RecordWriter, SyncsOnceASecondOfItsClock) {
  FakeFile file;
  SimulatedClock time;
  RecordWriter writer(file, LogFormat::kJsonl, kStart, time);
  std::vector<int> syncs;
  for (int i = 1; i <= 7; ++i) {
    time.advance(std::chrono::milliseconds(400));
    ASSERT_EQ(writer.add(mark(10)), std::nullopt);
    syncs.push_back(file.syncs);
  }
  EXPECT_EQ(syncs, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
}

// A full disk, or a reader gone: the failure is returned once, and the
// file keeps the records before it and nothing after.
TEST(RecordWriter, AFailureIsReturnedAndNothingIsWrittenAfterIt) {
  for (int error_number : {ENOSPC, EPIPE}) {
    FakeFile file;
    file.fail_at = 4;
    file.error_number = error_number;
    SimulatedClock time;
    RecordWriter writer(file, LogFormat::kJsonl, kStart, time);
    EXPECT_EQ(writer.add(kStart), std::nullopt);
    EXPECT_EQ(writer.add(mark(1)), std::nullopt);
    EXPECT_EQ(writer.add(mark(2)), std::nullopt);
    std::optional<OsError> error = writer.add(mark(3));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error_number, error_number);
    EXPECT_TRUE(writer.stopped());
    EXPECT_EQ(writer.add(mark(4)), std::nullopt);
    EXPECT_EQ(file.appends, 4);  // the one after the failure never reached the file
    ParsedLog log = parse_log(file.text, LogFormat::kJsonl);
    ASSERT_EQ(log.records.size(), 3u);
    EXPECT_EQ(log.records[2]["detail"], "dd");
  }
}

}  // namespace
}  // namespace gm::gmlog
