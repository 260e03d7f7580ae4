// gmlog end to end against a meter that answers one MEASURE late: the
// built program against gmsim on a pseudo-terminal, each exchange read
// back from both sides' traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gmlog/log_reader.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/gmsim_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_file.h"

namespace gm::e2e {
namespace {

using gmlog::LogFormat;
using gmlog::Record;

// Noise-free and rising 10 G a second, shown to 0.01 G: readings taken
// 0.1 s or more apart are all different, so a reply tells which command
// it answered.
const char kRisingField[] = R"(model = "MODEL-7100"
[[channel]]
field = { constant = 100.0, drift_per_hour = 36000.0 }
[channel.probe]
)";

// The faults that made a stale reading: the third MEASURE answered
// `late_ms` after it was asked, beyond gmlog's reply time-out (250 ms on
// a 9600 baud line), and the one after it 80 ms slow, so that a late reply
// can come ahead of it and alone.
std::string late_then_slow(int late_ms) {
  return "slow,command=ME,from=3,count=1,delay_ms=" + std::to_string(late_ms) +
         ";slow,command=ME,from=4,count=1,delay_ms=80";
}

std::vector<Record> readings_of(const std::string& path) {
  gmlog::ParsedLog log = gmlog::parse_log(read_file(path), LogFormat::kJsonl);
  EXPECT_EQ(log.error, "");
  std::vector<Record> readings;
  for (const Record& r : log.records) {
    if (r["type"] == "reading") readings.push_back(r);
  }
  return readings;
}

TEST(GmlogLateReply, EveryReadingIsTheAnswerToItsOwnCommand) {
  const struct {
    int late_ms;
    bool paced;  // replies a character at a time at 9600 baud, else each in one burst
  } cases[] = {
      {330, false},  // just beyond the time-out, as seen in the field
      {490, false},  // close to twice it
      {330, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.late_ms) + (c.paced ? " ms, paced" : " ms"));
    TempDir dir("gmlog-late");
    std::vector<std::string> arguments = {dir.write("meter.toml", kRisingField),
                                          "--log=" + dir.path("meter.jsonl"),
                                          "--fault=" + late_then_slow(c.late_ms)};
    if (c.paced) arguments.push_back("--pace");
    GmsimServer sim(arguments);
    ChildResult r = run_child({built_program("gmlog"), "--device=" + sim.where(), "--channels=1",
                               "--interval=0.5", "--count=5", "--output=" + dir.path("field.jsonl"),
                               "--trace=" + dir.path("gmlog.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;

    // The meter took every command gmlog sent, in gmlog's order; each reply
    // gmlog accepted is the one the meter gave to that very command.
    std::vector<TracedExchange> asked = read_trace(dir.path("gmlog.jsonl"));
    std::vector<TracedExchange> answered = read_trace(dir.path("meter.jsonl"));
    ASSERT_EQ(asked.size(), answered.size());
    std::vector<std::string> accepted;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      ASSERT_EQ(asked[i].sent, answered[i].sent) << "command " << i + 1;
      if (!asked[i].accepted) continue;
      EXPECT_EQ(asked[i].reply, answered[i].reply) << "command " << i + 1;
      accepted.push_back(asked[i].reply);
    }

    // The log holds those replies and no others. The late reply's reading
    // is asked again and answered by command 4, as the meter's log says.
    std::vector<Record> readings = readings_of(dir.path("field.jsonl"));
    ASSERT_EQ(readings.size(), 5u);
    std::size_t next = 0;
    for (const Record& reading : readings) {
      ASSERT_EQ(reading["status"], "ok") << reading.dump();
      ASSERT_LT(next, accepted.size());
      EXPECT_EQ("ME1" + reading["raw"].get<std::string>() + "\r", accepted[next++])
          << reading.dump();
    }
    ASSERT_GE(answered.size(), 4u);
    EXPECT_EQ("ME1" + readings[2]["raw"].get<std::string>() + "\r", answered[3].reply);
  }
}

}  // namespace
}  // namespace gm::e2e
