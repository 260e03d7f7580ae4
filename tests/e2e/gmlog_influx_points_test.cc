// The points of an influx log as a lab queries them in InfluxDB: a
// dashboard's panel by meter, channel and unit, and an annotation query
// for a meter's events. The logs are posted to a real influxd as the
// file holds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gmlog/log_formats.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/influx_server.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmlog::LogFormat;
using gmlog::Record;

// A run of meter `meter` in `unit`: two channels read at the same four
// instants (2027-01-02T13:00:0N.000000Z), channel 2 reading ten times
// channel 1, an OVERLOAD on channel 2, and a mark on channel 2 at
// `mark_utc` with `mark` as its detail.
std::string run_text(const std::string& meter, const std::string& unit, double scale,
                     const std::string& mark, const std::string& mark_utc) {
  Record start = {{"type", "start"},
                  {"program", "gmlog"},
                  {"device", "/dev/ttyUSB0"},
                  {"unit", unit},
                  {"utc", "2027-01-02T13:00:00.000000Z"},
                  {"host", "bench"},
                  {"meter", meter}};
  std::string text = gmlog::format_record(start, LogFormat::kInflux, start);
  int seq = 0;
  for (int i = 1; i <= 4; ++i) {
    for (int channel : {1, 2}) {
      double value = scale * i * (channel == 2 ? 10 : 1);
      Record reading = {{"type", "reading"},
                        {"seq", ++seq},
                        {"channel", channel},
                        {"channel_seq", i},
                        {"utc", "2027-01-02T13:00:0" + std::to_string(i) + ".000000Z"},
                        {"t", double(i)},
                        {"round_trip", 0.026},
                        {"raw", "   +" + std::to_string(value).substr(0, 4)},
                        {"value", value},
                        {"unit", unit},
                        {"status", "ok"}};
      text += gmlog::format_record(reading, LogFormat::kInflux, start);
    }
  }
  Record overload = {{"type", "reading"},
                     {"seq", ++seq},
                     {"channel", 2},
                     {"channel_seq", 5},
                     {"utc", "2027-01-02T13:00:05.000000Z"},
                     {"t", 5.0},
                     {"round_trip", 0.026},
                     {"raw", "OVERLOAD"},
                     {"value", nullptr},
                     {"unit", unit},
                     {"status", "overload"}};
  Record event = {{"type", "event"}, {"channel", 2},   {"utc", mark_utc},
                  {"t", 2.5},        {"kind", "mark"}, {"detail", mark}};
  Record stop = {{"type", "stop"},   {"utc", "2027-01-02T13:00:06.000000Z"},
                 {"t", 6.0},         {"reason", "count reached"},
                 {"exit_status", 0}, {"readings", seq}};
  for (const Record& r : {overload, event, stop})
    text += gmlog::format_record(r, LogFormat::kInflux, start);
  return text;
}

class InfluxPoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InfluxServer& server = InfluxServer::shared();
    if (!server.running()) return;
    ready_ = server.create_database("points");
    // Meter A in G, then in mT over the same instants; meter B in G.
    for (const std::string& text :
         {run_text("A", "G", 1.0, "door open", "2027-01-02T13:00:02.500000Z"),
          run_text("A", "mT", 0.1, "probe turned", "2027-01-02T13:00:03.500000Z"),
          run_text("B", "G", 2.0, "B's mark", "2027-01-02T13:00:02.500000Z")}) {
      HttpReply written = server.post("/write?db=points&precision=ns", text);
      ready_ = ready_ && written.status == 204;
      if (written.status != 204) ADD_FAILURE() << written.status << " " << written.body;
    }
  }

  void SetUp() override {
    InfluxServer& server = InfluxServer::shared();
    if (!server.running() && without_influx_allowed()) GTEST_SKIP() << server.error();
    ASSERT_TRUE(server.running()) << server.error();
    ASSERT_TRUE(ready_);
  }

  // The series of `q`'s answer.
  static Record series(const std::string& q) {
    HttpReply answer = InfluxServer::shared().query("points", q);
    EXPECT_EQ(answer.status, 200) << answer.body;
    Record result = Record::parse(answer.body)["results"][0];
    EXPECT_FALSE(result.contains("error")) << answer.body;
    return result.value("series", Record::array());
  }

  static inline bool ready_ = false;
};

// As a Grafana annotation query per meter asks: meter A's two marks, with
// their details, and none of meter B's.
TEST_F(InfluxPoints, AnAnnotationQueryPerMeterGivesThatMetersEvents) {
  Record answer = series(
      "SELECT detail, kind, channel FROM gmlog_event WHERE meter = 'A' AND time >= 0 "
      "ORDER BY time");
  ASSERT_EQ(answer.size(), 1u) << answer.dump();
  Record values = answer[0]["values"];
  ASSERT_EQ(values.size(), 2u) << values.dump();
  EXPECT_EQ(values[0][1], "door open");
  EXPECT_EQ(values[1][1], "probe turned");
}

// A's run in G and its run in mT read at the same instants: two series by
// the unit tag, each with all of its five readings (with the unit a field
// they would be one series and the mT run would overwrite the G run).
TEST_F(InfluxPoints, RunsInGAndInMtAreSeparateSeries) {
  Record answer =
      series("SELECT count(raw), sum(value) FROM gmlog WHERE meter = 'A' GROUP BY unit");
  ASSERT_EQ(answer.size(), 2u) << answer.dump();
  // Sums by hand: channel 1 reads 1..4, channel 2 ten times that, the
  // OVERLOAD no value: 10 + 100 = 110 G, and a tenth of it in mT.
  EXPECT_EQ(answer[0]["tags"]["unit"], "G");
  EXPECT_EQ(answer[0]["values"][0][1], 9);
  EXPECT_DOUBLE_EQ(answer[0]["values"][0][2].get<double>(), 110.0);
  EXPECT_EQ(answer[1]["tags"]["unit"], "mT");
  EXPECT_EQ(answer[1]["values"][0][1], 9);
  EXPECT_NEAR(answer[1]["values"][0][2].get<double>(), 11.0, 1e-9);
}

// "Meter B, channel 2": its readings alone, in order; the OVERLOAD there
// with its status and raw text but no value.
TEST_F(InfluxPoints, AQueryForAMetersChannelGivesItsReadings) {
  Record answer = series(
      "SELECT value, status, raw, seq FROM gmlog WHERE meter = 'B' AND channel = '2' "
      "AND time >= 0 ORDER BY time");
  ASSERT_EQ(answer.size(), 1u) << answer.dump();
  Record values = answer[0]["values"];
  ASSERT_EQ(values.size(), 5u) << values.dump();
  const double expected[] = {20.0, 40.0, 60.0, 80.0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(values[i][1].get<double>(), expected[i]);
    EXPECT_EQ(values[i][2], "ok");
    EXPECT_EQ(values[i][4], 2 * (i + 1));  // channel 2's seq: 2, 4, 6, 8
  }
  EXPECT_TRUE(values[4][1].is_null());
  EXPECT_EQ(values[4][2], "overload");
  EXPECT_EQ(values[4][3], "OVERLOAD");
}

// A run's start and stop in gmlog_run, the start's settings as fields.
TEST_F(InfluxPoints, ARunsStartAndStopCarryTheirSettings) {
  Record answer = series(
      "SELECT kind, unit, device, reason, readings FROM gmlog_run WHERE meter = 'B' "
      "AND time >= 0 ORDER BY time");
  ASSERT_EQ(answer.size(), 1u) << answer.dump();
  Record values = answer[0]["values"];
  ASSERT_EQ(values.size(), 2u) << values.dump();
  EXPECT_EQ(values[0][1], "start");
  EXPECT_EQ(values[0][2], "G");
  EXPECT_EQ(values[0][3], "/dev/ttyUSB0");
  EXPECT_EQ(values[1][1], "stop");
  EXPECT_EQ(values[1][4], "count reached");
  EXPECT_EQ(values[1][5], 9);
}

// A log gmlog writes goes in with `influx -import` as it is, into the
// database its "# CONTEXT-DATABASE" line names: every reading there.
TEST_F(InfluxPoints, InfluxImportTakesTheLogAsItIs) {
  TempDir dir("influx-import");
  std::string log = dir.path("field.influx");
  ChildResult logged =
      run_child({built_program("gmlog"), "--sim", "--fast", "--count=6", "--output=" + log});
  ASSERT_EQ(logged.status, 0) << logged.err;
  InfluxServer& server = InfluxServer::shared();
  ASSERT_TRUE(server.create_database("gmlog")) << server.error();
  ChildResult imported =
      run_child({"influx", "-host=127.0.0.1", "-port=" + std::to_string(server.port()), "-import",
                 "-path=" + log, "-precision=ns"});
  ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
  HttpReply count = server.query("gmlog", "SELECT count(seq) FROM gmlog");
  EXPECT_NE(count.body.find("[\"1970-01-01T00:00:00Z\",6]"), std::string::npos) << count.body;
  HttpReply runs = server.query("gmlog", "SELECT count(record) FROM gmlog_run");
  EXPECT_NE(runs.body.find("[\"1970-01-01T00:00:00Z\",2]"), std::string::npos) << runs.body;
}

}  // namespace
}  // namespace gm::e2e
