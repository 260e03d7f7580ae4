// Each demonstration programs the range its second help screen announces,
// with the meter's command for that range: busdemo 30 G, "RA12"; serdemo
// 3 kG, "RA14" (the meter's command table: RANGE1 is "RA12" for 30 G in
// the IEEE-488 demonstration and "RA14" for 3 kG in the RS-232 one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

TEST(Demonstrations, EachProgramsTheRangeItsHelpAnnounces) {
  const struct {
    const char* program;
    const char* announced;
    const char* range_command;
  } cases[] = {
      {"busdemo", " the RANGE for 30 G, PEAK HOLD off", "RA12"},
      {"serdemo", " GAUSS-DC, the RANGE for 3 KG, PEAK HOLD off", "RA14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir("demo-ranges");
    ChildSetup setup;
    setup.directory = dir.path();
    setup.environment = {{"GM_POLL_NS", "10"}};
    ChildResult run = run_child({built_program(c.program), "--sim", "--trace=trace.jsonl"}, setup);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.announced), std::string::npos) << run.out.substr(0, 3000);
    std::vector<std::string> ranges;
    for (const std::string& sent : traced_commands(dir.path("trace.jsonl"))) {
      if (sent.rfind("RA", 0) == 0) ranges.push_back(sent);
    }
    EXPECT_EQ(ranges, std::vector<std::string>{c.range_command});
  }
}

}  // namespace
}  // namespace gm::e2e
