// The typed records as they are written: the members in the order
// records.h lists them, a reply's bytes as characters of their codes, no
// value as null, and a null channel for a record of every channel.
#include "gmlog/records.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

TEST(Records, TypedRecordsWriteTheDocumentedMembersInOrder) {
  ReadingRecord reading{7,
                        2,
                        3,
                        "2027-01-02T13:00:00.250000Z",
                        0.25,
                        0.021,
                        "+1\xB0"
                        "00.0",
                        std::nullopt,
                        "G",
                        "failed"};
  EXPECT_EQ(to_record(reading).dump(),
            R"({"type":"reading","seq":7,"channel":2,"channel_seq":3,)"
            R"("utc":"2027-01-02T13:00:00.250000Z","t":0.25,"round_trip":0.021,)"
            "\"raw\":\"+1\xC2\xB0"
            R"(00.0","value":null,"unit":"G","status":"failed"})");
  reading.value = 1000.5;
  EXPECT_EQ(to_record(reading)["value"], 1000.5);

  GapRecord gap{std::nullopt, "2027-01-02T13:00:01.000000Z",
                1.0,          "2027-01-02T13:00:04.500000Z",
                4.5,          "device lost"};
  gap.seq = 7;
  EXPECT_EQ(
      to_record(gap).dump(),
      R"({"type":"gap","seq":7,"channel":null,"channel_seq":0,"utc":"2027-01-02T13:00:01.000000Z","t":1.0,)"
      R"("end_utc":"2027-01-02T13:00:04.500000Z","end_t":4.5,"reason":"device lost"})");

  EventRecord event{3, "2027-01-02T13:00:02.000000Z", 2.0, "alarm_enter",
                    "1012.5 outside 990 to 1010 G"};
  event.seq = 9;
  event.channel_seq = 3;
  EXPECT_EQ(
      to_record(event).dump(),
      R"({"type":"event","seq":9,"channel":3,"channel_seq":3,"utc":"2027-01-02T13:00:02.000000Z","t":2.0,)"
      R"("kind":"alarm_enter","detail":"1012.5 outside 990 to 1010 G"})");
  event.channel.reset();
  EXPECT_TRUE(to_record(event)["channel"].is_null());
}

TEST(Records, UtcTimesOnlyWithinTheYearsTheClockHolds) {
  // A signed 64-bit count of nanoseconds since 1970 spans 1677-09-21 to
  // 2262-04-11; whole years inside that span are read, others refused.
  for (const char* held : {"1678-01-01T00:00:00.000000Z", "2261-12-31T23:59:59.999999Z"}) {
    std::optional<std::chrono::system_clock::time_point> time = parse_utc_text(held);
    ASSERT_TRUE(time) << held;
    EXPECT_EQ(utc_text(*time), held);
  }
  for (const char* beyond : {"1677-12-31T23:59:59.999999Z", "2262-01-01T00:00:00.000000Z",
                             "2999-01-01T00:00:00.000000Z", "9999-12-31T23:59:59.999999Z"}) {
    EXPECT_FALSE(parse_utc_text(beyond)) << beyond;
  }
}

}  // namespace
}  // namespace gm::gmlog
