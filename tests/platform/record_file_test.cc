// The host's record file on a real temporary directory: bytes land as
// given, at the end, and a file that cannot be opened is named.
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
