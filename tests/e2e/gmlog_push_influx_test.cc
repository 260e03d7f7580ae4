// gmlog push into a real InfluxDB 1.x of this test program's own: a log
// pushed twice holds each reading once (counted by a query), and the
// second push sends nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/influx_server.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

std::string run_id_of(const std::string& log) {
  std::smatch id;
  std::string text = read_file(log);
  if (!std::regex_search(text, id, std::regex("# run_id: ([0-9a-f-]{36})"))) return "";
  return id[1].str();
}

// The count and the highest of the run's reading seq, from influxd.
std::string counted(const std::string& database, const std::string& run) {
  HttpReply r = InfluxServer::shared().query(
      database, "SELECT count(seq), max(seq) FROM gmlog WHERE run = '" + run + "'");
  nlohmann::json values = nlohmann::json::parse(r.body)["results"][0]["series"][0]["values"][0];
  return values[1].dump() + " " + values[2].dump();
}

TEST(GmlogPushInflux, PushingTwiceHoldsEachReadingOnceAndSendsNothingMore) {
  InfluxServer& server = InfluxServer::shared();
  if (!server.running()) {
    if (without_influx_allowed()) GTEST_SKIP() << server.error();
    FAIL() << server.error();
  }
  server.create_database("pushed");
  TempDir dir;
  std::string log = dir.path("bench.csv");
  ASSERT_EQ(run_child({built_program("gmlog"), "--sim", "--fast", "--count=4000", "--channels=1,2",
                       "--output=" + log, "--plain"})
                .status,
            0);
  std::string to = "http://127.0.0.1:" + std::to_string(server.port()) + "/write?db=pushed";
  ChildSetup setup;
  setup.unset = {"INFLUX_USERNAME", "INFLUX_PASSWORD", "INFLUX_TOKEN"};
  ChildResult first = run_child({built_program("gmlog"), "push", log, "--to=" + to}, setup);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(std::regex_match(
      first.out, std::regex("delivered 8002 of 8002 records to .* \\(0 already there\\)\n")))
      << first.out;
  // 4000 slots of two channels: readings with seq 1 to 8000.
  EXPECT_EQ(counted("pushed", run_id_of(log)), "8000 8000");
  ChildResult again = run_child({built_program("gmlog"), "push", log, "--to=" + to}, setup);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(std::regex_match(
      again.out, std::regex("delivered 0 of 8002 records to .* \\(8002 already there\\)\n")))
      << again.out;
  EXPECT_EQ(counted("pushed", run_id_of(log)), "8000 8000");
}

}  // namespace
}  // namespace gm::e2e
