// What survives a power cut, seen through the calls that decide it: the
// built programs run with a recorder preloaded (tests/support/
// sync_recorder.c) that logs each fsync, fdatasync and rename in order.
// A file made whole by a rename must be on the disk before the rename
// (else the new name may hold nothing after a crash), and its directory
// after it (else the rename itself may be lost); a field log must reach
// the disk at least once a second while it is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/caldump_e2e.h"
#include "tests/e2e/gmreport_e2e.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

// The environment that preloads the recorder, logging to `log`. A
// sanitized build's runtime wants to be loaded first; the recorder has no
// sanitizer in it, so the order does not matter.
Environment recording_to(const std::string& log) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
  return {{"LD_PRELOAD", GM_SYNC_RECORDER},
          {"GM_TEST_SYNC_LOG", log},
          {"ASAN_OPTIONS", asan_options + "verify_asan_link_order=0"}};
}

// `path` without "." parts ("/tmp/d/./.x" is "/tmp/d/.x").
std::string normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

bool is_sync_of(const std::string& line, const std::string& path) {
  for (const char* call : {"fsync ", "fdatasync "}) {
    if (line.starts_with(call) && normal(line.substr(std::strlen(call))) == normal(path)) {
      return true;
    }
  }
  return false;
}

std::string directory_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Checks the recorded `lines` for the file made whole at `target`: one
// rename onto it, of a name that was synced before the rename, and the
// directory synced after it.
void expect_made_whole(const std::vector<std::string>& lines, const std::string& target) {
  SCOPED_TRACE(target);
  std::size_t rename_at = lines.size();
  std::string from;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("rename ")) continue;
    std::size_t space = lines[i].find(' ', 7);
    if (normal(lines[i].substr(space + 1)) != normal(target)) continue;
    EXPECT_EQ(rename_at, lines.size()) << "renamed onto twice";
    rename_at = i;
    from = lines[i].substr(7, space - 7);
  }
  ASSERT_LT(rename_at, lines.size()) << "no rename onto it";
  bool synced_before = false;
  for (std::size_t i = 0; i < rename_at; ++i) synced_before |= is_sync_of(lines[i], from);
  EXPECT_TRUE(synced_before) << from << " was not synced before its rename";
  bool directory_after = false;
  for (std::size_t i = rename_at + 1; i < lines.size(); ++i) {
    directory_after |= is_sync_of(lines[i], directory_of(target));
  }
  EXPECT_TRUE(directory_after) << "its directory was not synced after the rename";
}

class Durability : public ::testing::Test {
 protected:
  std::vector<std::string> recorded() { return text_lines(read_file(log_)); }

  TempDir dir_{"durability"};
  std::string log_ = dir_.path("calls.log");
};

TEST_F(Durability, CaldumpSyncsEachReportAndThenItsDirectory) {
  // Two of the reports in a directory of their own, to see that it is
  // the report's directory that is synced.
  std::filesystem::create_directory(dir_.path("sub"));
  ChildResult run = run_caldump({"--sim=" + example_file("three_probes.toml"), "COM1", "9600", "N",
                                 "1", "ONE.DAT", "sub/TWO.DAT", "sub/THREE.DAT", "N"},
                                dir_.path(), recording_to(log_));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = recorded();
  for (const char* name : {"ONE.DAT", "sub/TWO.DAT", "sub/THREE.DAT"}) {
    expect_made_whole(lines, dir_.path(name));
  }
}

TEST_F(Durability, GmreportSyncsEachOutputFileAndThenItsDirectory) {
  ASSERT_TRUE(unload_reports(example_file("three_probes.toml"), dir_.path(),
                             {"C1.DAT", "C2.DAT", "C3.DAT"}));
  const std::vector<std::string> commands[] = {
      {"export", "--format=csv", "C1.DAT", "C2.DAT", "-o", "factors.csv"},
      {"html", "C1.DAT", "-o", "page.html"},
      {"plot", "C1.DAT", "C2.DAT", "--output=drift.svg"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    std::filesystem::remove(log_);
    ChildResult r = run_gmreport(command, dir_.path(), recording_to(log_));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& output = command.back();
    std::string target = output.starts_with("--output=") ? output.substr(9) : output;
    expect_made_whole(recorded(), dir_.path(target));
  }
}

TEST_F(Durability, GmlogPlotSyncsItsPictureAndThenItsDirectory) {
  std::string field_log = dir_.path("field.jsonl");
  ChildResult run =
      run_child({built_program("gmlog"), "--sim", "--fast", "--count=5", "--output=" + field_log});
  ASSERT_EQ(run.status, 0) << run.err;
  std::filesystem::remove(log_);
  ChildResult plot = run_child(
      {built_program("gmlog"), "plot", field_log, "--output=" + dir_.path("field.svg")}, [&] {
        ChildSetup setup;
        setup.environment = recording_to(log_);
        return setup;
      }());
  ASSERT_EQ(plot.status, 0) << plot.err;
  expect_made_whole(recorded(), dir_.path("field.svg"));
}

TEST_F(Durability, GmlogSyncsItsLogAtLeastOnceASecond) {
  std::string field_log = dir_.path("field.csv");
  ChildResult r = run_child(
      {built_program("gmlog"), "--sim", "--interval=0.2", "--duration=5", "--output=" + field_log},
      [&] {
        ChildSetup setup = program_setup(dir_.path());
        Environment extra = recording_to(log_);
        setup.environment.insert(setup.environment.end(), extra.begin(), extra.end());
        return setup;
      }());
  ASSERT_EQ(r.status, 0) << r.err;
  int syncs = 0;
  for (const std::string& line : recorded()) syncs += is_sync_of(line, field_log) ? 1 : 0;
  // A run of 5 s syncs at about 1, 2, 3 and 4 s, and once more at its
  // end. Four leaves room for a machine so loaded that a reading comes
  // late; without the syncs of the running log there would be one or none.
  EXPECT_GE(syncs, 4);
}

}  // namespace
}  // namespace gm::e2e
