// The InfluxDB target's figures against a real influxd (the tests' own
// server): records delivered per second in batches of 5,000, and the cost
// of the line protocol per reading on this side.
//   bin/influx_target_bench [--records=N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gmlog/influx_target.h"
#include "gmlog/log_formats.h"
#include "tests/support/influx_server.h"

using gm::gmlog::Record;

namespace {

// Builds the whole input in memory before any clock starts. The result holds count + 1 records:
// the start record at index 0, then the readings. main hands records[0] to the formatter and to
// each send as a separate argument, so it must stay first.
std::vector<Record> readings(int count) {
  std::vector<Record> records = {{{"type", "start"},
                                  {"device", "sim"},
                                  {"unit", "G"},
                                  {"utc", "2027-01-02T13:00:00.000000Z"},
                                  {"host", "bench"},
                                  {"run_id", "5a0c4b8e-3f43-4b6e-9d6c-1d2e3f405162"}}};
  // The same instant as the start record's utc text, 13:00:00 on 2027-01-02, so the readings
  // follow on from it.
  auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1798894800));
  for (int seq = 1; seq <= count; ++seq) {
    // Channels rotate while channel_seq counts within each: seq 1, 2, 3 give channels 2, 3, 1, all
    // with channel_seq 1, and seq 4 is channel 2 again with channel_seq 2. Each reading is a
    // millisecond after the last, so no two share a timestamp; InfluxDB overwrites a point whose
    // series and time match an earlier one.
    records.push_back({{"type", "reading"},
                       {"seq", seq},
                       {"channel", seq % 3 + 1},
                       {"channel_seq", (seq + 2) / 3},
                       {"utc", gm::gmlog::utc_text(start + std::chrono::milliseconds(seq))},
                       {"t", seq / 1000.0},
                       {"round_trip", 0.026},
                       {"raw", "  +12.34"},
                       {"value", 12.34},
                       {"unit", "G"},
                       {"status", "ok"}});
  }
  return records;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = 200'000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0) count = std::atoi(argv[i] + 10);
  }
  std::vector<Record> records = readings(count);

  auto formatting = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (const Record& r : records)
    bytes += gm::gmlog::format_record(r, gm::gmlog::LogFormat::kInflux, records[0]).size();
  double format_seconds = seconds_since(formatting);
  std::printf("line protocol: %.2f us a reading, %.0f bytes a reading\n",
              format_seconds / count * 1e6, double(bytes) / count);

  // Obtained only after the formatting figure is printed, so server startup is in neither timing.
  gm::InfluxServer& server = gm::InfluxServer::shared();
  if (!server.running() || !server.create_database("bench")) {
    std::fprintf(stderr, "influx_target_bench: no influxd: %s\n", server.error().c_str());
    return 69;
  }
  auto made = gm::gmlog::make_influx_target(
      "http://127.0.0.1:" + std::to_string(server.port()) + "/write?db=bench", {});
  std::span<const Record> all(records);
  auto sending = std::chrono::steady_clock::now();
  // The start record travels in the first batch: the default 200,000 readings make 200,001
  // records, hence 41 sends, the last with a single record.
  for (std::size_t at = 0; at < all.size(); at += 5000) {
    auto sent = made.target->send(all.subspan(at, std::min<std::size_t>(5000, all.size() - at)),
                                  records[0]);
    // One undelivered batch ends the run without a retry, so a printed rate means every batch was
    // reported done.
    if (sent.outcome != gm::gmlog::DeliveryOutcome::kDone) {
      std::fprintf(stderr, "influx_target_bench: %s\n", sent.reason.c_str());
      return 1;
    }
  }
  double send_seconds = seconds_since(sending);
  std::printf("delivered: %d records in %.2f s, %.0f records/s (batches of 5,000)\n", count,
              send_seconds, count / send_seconds);
  return 0;
}
