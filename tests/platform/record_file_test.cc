// The host's record file on a real temporary directory: bytes land as
// given, at the end, a file is held for one writer, a file with bytes is
// never taken as new, and a file that cannot be opened is named.
#include "platform/record_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

TEST(RecordFile, CreateTruncatesAndAppendsTheBytesAsGiven) {
  TempDir dir("record-file");
  std::string path = dir.write("log.csv", "an older log\n");
  RecordFileOpen opened = open_record_file(path, RecordFileMode::kOverwrite);
  ASSERT_TRUE(opened.file) << describe(*opened.error);
  EXPECT_EQ(opened.file->end_offset(), 0u);
  // A CR LF and a lone LF stay as they are: a log has the same bytes on
  // every host.
  ASSERT_FALSE(opened.file->append("a,b\n"));
  ASSERT_FALSE(opened.file->append("c\r\nd\n"));
  EXPECT_FALSE(opened.file->sync());
  EXPECT_EQ(opened.file->end_offset(), 9u);  // 4 + 5 bytes
  EXPECT_EQ(opened.file->name(), path);
  opened.file.reset();
  EXPECT_EQ(read_file(path), "a,b\nc\r\nd\n");
}

TEST(RecordFile, AppendWritesAfterWhatIsThere) {
  TempDir dir("record-file");
  std::string path = dir.write("log.csv", "first\n");
  RecordFileOpen opened = open_record_file(path, RecordFileMode::kAppend);
  ASSERT_TRUE(opened.file) << describe(*opened.error);
  EXPECT_EQ(opened.file->end_offset(), 6u);
  ASSERT_FALSE(opened.file->append("second\n"));
  opened.file.reset();
  EXPECT_EQ(read_file(path), "first\nsecond\n");
}

// A second writer onto a held file, however it opens it, is refused
// before it changes a byte; once the first lets go it may continue.
TEST(RecordFile, AFileIsHeldForItsOneWriter) {
  TempDir dir("record-file");
  std::string path = dir.path("log.csv");
  RecordFileOpen first = open_record_file(path, RecordFileMode::kNew);
  ASSERT_TRUE(first.file) << describe(*first.error);
  ASSERT_FALSE(first.file->append("first\n"));
  for (RecordFileMode mode :
       {RecordFileMode::kNew, RecordFileMode::kOverwrite, RecordFileMode::kAppend}) {
    SCOPED_TRACE(static_cast<int>(mode));
    RecordFileOpen second = open_record_file(path, mode);
    EXPECT_FALSE(second.file);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->error_number, EBUSY);
    EXPECT_EQ(second.error->detail.rfind("in use by ", 0), 0u) << second.error->detail;
    EXPECT_EQ(read_file(path), "first\n");
  }
  first.file.reset();
  RecordFileOpen after = open_record_file(path, RecordFileMode::kAppend);
  ASSERT_TRUE(after.file) << describe(*after.error);
  ASSERT_FALSE(after.file->append("second\n"));
  after.file.reset();
  EXPECT_EQ(read_file(path), "first\nsecond\n");
}

// kNew takes a file that is not there or is empty, never one with bytes.
TEST(RecordFile, ANewFileIsNeverOneWithBytesInIt) {
  TempDir dir("record-file");
  std::string full = dir.write("full.csv", "an older log\n");
  RecordFileOpen refused = open_record_file(full, RecordFileMode::kNew);
  EXPECT_FALSE(refused.file);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->error_number, EEXIST);
  EXPECT_EQ(refused.error->context, "create " + full);
  EXPECT_EQ(read_file(full), "an older log\n");
  for (std::string path : {dir.write("empty.csv", ""), dir.path("missing.csv")}) {
    RecordFileOpen taken = open_record_file(path, RecordFileMode::kNew);
    ASSERT_TRUE(taken.file) << describe(*taken.error);
    ASSERT_FALSE(taken.file->append("new\n"));
    taken.file.reset();
    EXPECT_EQ(read_file(path), "new\n");
  }
}

TEST(RecordFile, FileThatCannotBeOpenedIsNamedWithTheOsError) {
  TempDir dir("record-file");
  const struct {
    RecordFileMode mode;
    std::string path;
    const char* what;
  } cases[] = {
      {RecordFileMode::kAppend, dir.path("missing.csv"), "open "},
      {RecordFileMode::kOverwrite, dir.path("no-such-folder/log.csv"), "create "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordFileOpen opened = open_record_file(c.path, c.mode);
    EXPECT_FALSE(opened.file);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->context, c.what + c.path);
    EXPECT_EQ(opened.error->error_number, ENOENT);
  }
}

}  // namespace
}  // namespace gm
