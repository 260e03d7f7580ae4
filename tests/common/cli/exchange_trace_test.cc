/*
 * Creates a JSON lines trace in a temporary directory under a simulated clock, then reads the file
 * back and checks its text. The first line describes the run and its wall-clock start; the lines
 * after it hold one exchange each, timed from that start. The tests move the clock by hand, so the
 * expected times are exact. A failed create is checked through its null result and the OsError it
 * fills.
 */
#include "common/cli/exchange_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/simulated_clock.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

// A zone five and a half hours east of UTC, written as a POSIX TZ rule so
// that no time zone database is needed.
class IndiaTime {
 public:
  IndiaTime() {
    const char* old = std::getenv("TZ");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    if (old != nullptr) old_ = old;
    // Tells an unset TZ from an empty one, so the destructor can restore either.
    had_ = old != nullptr;
    // POSIX counts offsets westward, so the minus sign means east of UTC.
    setenv("TZ", "IST-05:30", 1);
    tzset();
  }
  ~IndiaTime() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(JsonLinesTrace, FirstLineNamesTheRunInIso8601WithTheOffset) {
  // Declared first and so destroyed last: the zone holds for the trace's whole life.
  IndiaTime zone;
  TempDir dir("trace-test");
  OsError error;
  // 2024-02-29T23:59:59.250Z, which is already 1 March at +05:30.
  SimulatedClock clock(SimulatedClock::kDefaultWallStart - std::chrono::milliseconds(750));
  auto trace =
      JsonLinesTrace::create(dir.path("t.jsonl"), "caldump", "/dev/ttyUSB0", clock, &error);
  ASSERT_NE(trace, nullptr);
  std::vector<std::string> lines = text_lines(read_file(dir.path("t.jsonl")));
  ASSERT_EQ(lines.size(), 1u) << "the first line is there before any exchange";
  nlohmann::json first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first.at("program"), "caldump");
  EXPECT_EQ(first.at("version"), GM_VERSION);
  EXPECT_EQ(first.at("device"), "/dev/ttyUSB0");
  EXPECT_FALSE(first.contains("sent"));
  EXPECT_EQ(first.at("start"), "2024-03-01T05:29:59.250+05:30");
}

TEST(JsonLinesTrace, TimesAreFixedPointWithSixDecimals) {
  TempDir dir("trace-test");
  OsError error;
  {
    SimulatedClock clock;
    auto trace = JsonLinesTrace::create(dir.path("t.jsonl"), "serdemo", "sim", clock, &error);
    ASSERT_NE(trace, nullptr);
    // The first record comes microseconds after the start: a double in
    // its shortest form would read 3.6e-05 here.
    clock.advance(std::chrono::microseconds(36));
    trace->record({"COM1", "TEST", "TEST\r", 5, 5, 0, true});
    // Times count from the start, not from the previous record: 36 us + 1500 ms = 1.500036 s.
    clock.advance(std::chrono::milliseconds(1500));
    trace->record({"COM1", "LO2", "L\xffO", 3, 4, 0x100, false});
  }
  std::vector<std::string> lines = text_lines(read_file(dir.path("t.jsonl")));
  ASSERT_EQ(lines.size(), 3u);
  // Compared as raw text, since parsing the number would lose its six decimals.
  EXPECT_EQ(lines[1].substr(0, lines[1].find(",\"program\"")), R"({"t":0.000036)");
  EXPECT_EQ(lines[2].substr(0, lines[2].find(",\"program\"")), R"({"t":1.500036)");
  EXPECT_EQ(lines[2].substr(lines[2].find(",\"program\"")),
            R"(,"program":"serdemo","port":"COM1","sent":"LO2","reply":"L\u00ffO",)"
            R"("inlen":3,"outlen":4,"comm_error":256,"accepted":false})");
}

TEST(JsonLinesTrace, UnwritablePathIsAnErrorWithTheFileName) {
  TempDir dir("trace-test");
  OsError error;
  SimulatedClock clock;
  EXPECT_EQ(JsonLinesTrace::create(dir.path("no/such/dir/t.jsonl"), "gmsim", "x", clock, &error),
            nullptr);
  EXPECT_EQ(error.context, "create trace file " + dir.path("no/such/dir/t.jsonl"));
  EXPECT_EQ(error.error_number, ENOENT);
}

}  // namespace
}  // namespace gm
