// The logger's run against the in-process meter, with the wall clock in
// the test's hand.
#include "gmlog/field_logger.h"

#include <gtest/gtest.h>

#include "gmlog/log_reader.h"
#include "hosts/kernel_waiter.h"
#include "meter/sim_line.h"

namespace gm::gmlog {
namespace {

// Keeps what is appended, as a file would.
class KeptRecords : public RecordFile {
 public:
  std::optional<OsError> append(std::string_view bytes) override {
    text += bytes;
    return std::nullopt;
  }
  std::optional<OsError> sync() override { return std::nullopt; }
  std::string name() const override { return "kept"; }
  std::string text;
};

TEST(FieldLogger, AStepOfTheWallClockIsOneEventAndTimesStayInOrder) {
  NoTrace trace;
  SerialMeterLink link(meter::make_sim_line(kernel_waiter(), meter::builtin_sample_instrument()),
                       LineFormat{}, std::chrono::milliseconds(100),
                       std::chrono::microseconds(1042), trace);
  LogSettings settings;
  settings.fast = true;
  settings.count = 6;
  settings.format = LogFormat::kJsonl;
  KeptRecords file;
  LogOutputs outputs;
  outputs.records = &file;
  outputs.messages = std::tmpfile();
  // The wall clock jumps 10 s back from its fourth reading on.
  int calls = 0;
  outputs.wall_clock = [&calls] {
    auto now = std::chrono::system_clock::now();
    return ++calls >= 4 ? now - std::chrono::seconds(10) : now;
  };
  FieldLogger logger(settings, link, std::move(outputs));
  ASSERT_EQ(logger.run(), 0);

  ParsedLog log = parse_log(file.text, LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  std::vector<std::string> steps;
  std::string last_utc;
  for (const Record& r : log.records) {
    if (r["type"] == "event" && r["kind"] == "clock_step") steps.push_back(r["detail"]);
    if (r["type"] == "reading") {
      EXPECT_GT(r["utc"].get<std::string>(), last_utc);
      last_utc = r["utc"].get<std::string>();
    }
  }
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].rfind("wall clock stepped by -10.0", 0), 0u) << steps[0];
}

}  // namespace
}  // namespace gm::gmlog
