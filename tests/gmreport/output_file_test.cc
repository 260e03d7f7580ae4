// gmreport's output files on a store held in memory: the order of what
// is done to the disk, and what a failure at each step leaves (what
// output_file.h promises).
#include "gmreport/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fake_file_store.h"

namespace gm::gmreport {
namespace {

const std::string kBytes = "probe,channel\n7,1\n";  // 18 bytes

// The effects with the new file's random name shown as TEMP.
std::vector<std::string> effects_of(const FakeFileStore& files) {
  const std::regex temporary(R"(out/\.a\.csv\.[A-Za-z0-9]{6})");
  std::vector<std::string> effects;
  for (const std::string& effect : files.effects()) {
    effects.push_back(std::regex_replace(effect, temporary, "TEMP"));
  }
  return effects;
}

TEST(OutputFile, NewFileBesideIsSyncedThenRenamedOverTheOld) {
  FakeFileStore files;
  files.put("out/a.csv", "old");
  std::optional<Failure> failure = write_output_file(files, "out/a.csv", kBytes);
  ASSERT_FALSE(failure) << failure->message;
  EXPECT_EQ(effects_of(files),
            (std::vector<std::string>{"create TEMP", "write TEMP 18", "sync TEMP", "close TEMP",
                                      "rename TEMP out/a.csv", "sync directory out"}));
  EXPECT_EQ(files.content("out/a.csv"), kBytes);
  EXPECT_EQ(files.names(), std::vector<std::string>{"out/a.csv"});
}

// A failure at each step: the message and status output_file.h gives, the
// new file removed and the old one kept, except when only the directory's
// sync failed after the rename (the new file is then in place).
TEST(OutputFile, FailureAtEachStepRemovesTheNewFileAndKeepsTheOld) {
  const struct {
    const char* effect;
    int error_number;
    std::vector<std::string> effects;
    Failure failure;
    const char* left;  // what out/a.csv holds after
  } cases[] = {
      {"create",
       EACCES,
       {"create TEMP failed"},
       {kExitCantCreate, "cannot create out/a.csv: Permission denied"},
       "old"},
      {"write",
       ENOSPC,
       {"create TEMP", "write TEMP 18 failed", "close TEMP", "remove TEMP"},
       {kExitCantCreate, "cannot create out/a.csv: No space left on device"},
       "old"},
      {"sync",
       EIO,
       {"create TEMP", "write TEMP 18", "sync TEMP failed", "close TEMP", "remove TEMP"},
       {kExitCantCreate, "cannot create out/a.csv: Input/output error"},
       "old"},
      {"close",
       EDQUOT,
       {"create TEMP", "write TEMP 18", "sync TEMP", "close TEMP failed", "remove TEMP"},
       {kExitCantCreate, "cannot create out/a.csv: Disk quota exceeded"},
       "old"},
      {"rename",
       EXDEV,
       {"create TEMP", "write TEMP 18", "sync TEMP", "close TEMP", "rename TEMP out/a.csv failed",
        "remove TEMP"},
       {kExitCantCreate, "cannot create out/a.csv: Invalid cross-device link"},
       "old"},
      {"sync directory",
       EIO,
       {"create TEMP", "write TEMP 18", "sync TEMP", "close TEMP", "rename TEMP out/a.csv",
        "sync directory out failed"},
       {kExitIoError,
        "cannot write out/a.csv: Input/output error (syncing its directory); it "
        "may not survive a power cut"},
       "probe,channel\n7,1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect);
    FakeFileStore files;
    files.put("out/a.csv", "old");
    files.fail(c.effect, c.error_number);
    std::optional<Failure> failure = write_output_file(files, "out/a.csv", kBytes);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status, c.failure.status);
    EXPECT_EQ(failure->message, c.failure.message);
    EXPECT_EQ(effects_of(files), c.effects);
    EXPECT_EQ(files.content("out/a.csv"), c.left);
    EXPECT_EQ(files.names(), std::vector<std::string>{"out/a.csv"});
  }
}

// A device is written where it is; a directory is refused untouched.
TEST(OutputFile, DeviceIsWrittenInPlaceAndDirectoryRefused) {
  FakeFileStore files;
  files.put("/dev/pts/3", "", FileKind::kOther);
  files.put("out", "", FileKind::kDirectory);
  EXPECT_FALSE(write_output_file(files, "/dev/pts/3", kBytes));
  std::optional<Failure> directory = write_output_file(files, "out", kBytes);
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->status, kExitCantCreate);
  EXPECT_EQ(directory->message, "cannot create out: Is a directory");
  EXPECT_EQ(files.effects(), (std::vector<std::string>{"open /dev/pts/3", "write /dev/pts/3 18",
                                                       "close /dev/pts/3"}));
  EXPECT_EQ(files.content("/dev/pts/3"), kBytes);

  files.fail("write", EIO);
  std::optional<Failure> lost = write_output_file(files, "/dev/pts/3", kBytes);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->status, kExitIoError);
  EXPECT_EQ(lost->message, "cannot write /dev/pts/3: Input/output error");
}

// What another program wrote (gnuplot's image) is synced before its
// rename; one that cannot be synced is removed and the old file kept.
TEST(OutputFile, AnotherProgramsFileIsSyncedBeforeItsRename) {
  FakeFileStore files;
  files.put("out/.p.svg.Ab3xYz", "<svg/>");
  EXPECT_FALSE(move_into_place(files, "out/.p.svg.Ab3xYz", "out/p.svg"));
  EXPECT_EQ(files.effects(),
            (std::vector<std::string>{"sync out/.p.svg.Ab3xYz",
                                      "rename out/.p.svg.Ab3xYz out/p.svg", "sync directory out"}));

  FakeFileStore failing;
  failing.put("out/.p.svg.Ab3xYz", "<svg/>");
  failing.put("out/p.svg", "old");
  failing.fail("sync", EIO);
  std::optional<Failure> failure = move_into_place(failing, "out/.p.svg.Ab3xYz", "out/p.svg");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "cannot create out/p.svg: Input/output error");
  EXPECT_EQ(failing.effects(), (std::vector<std::string>{"sync out/.p.svg.Ab3xYz failed",
                                                         "remove out/.p.svg.Ab3xYz"}));
  EXPECT_EQ(failing.names(), std::vector<std::string>{"out/p.svg"});
}

}  // namespace
}  // namespace gm::gmreport
