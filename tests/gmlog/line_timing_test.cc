// A serial line's limits for the logger, worked by hand: a character of
// 8N1 is 10 bits (8E1: 11), an exchange 25 characters, a reply waited for
// 40 characters and at least 250 ms (the README: 250 ms at 9600 baud).
#include "gmlog/line_timing.h"

#include <gtest/gtest.h>

namespace gm::gmlog {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(LineTiming, CharactersTimeOutsAndTheFastestInterval) {
  const struct {
    LineFormat format;
    int channels;
    milliseconds interval;
    bool fast;
    nanoseconds character;
    nanoseconds reply_timeout;
    double slot_seconds;
    bool too_short;
  } cases[] = {
      // 10 bits at 9600: 1041666.7 ns; 40 of them 41.7 ms, so 250 ms.
      {{9600, 8, Parity::kNone, 1},
       1,
       milliseconds(1000),
       false,
       nanoseconds(1041666),
       milliseconds(250),
       25.0 / 960,
       false},
      // 26.0 ms a slot: one every 20 ms cannot be kept, unless fast.
      {{9600, 8, Parity::kNone, 1},
       1,
       milliseconds(20),
       false,
       nanoseconds(1041666),
       milliseconds(250),
       25.0 / 960,
       true},
      {{9600, 8, Parity::kNone, 1},
       1,
       milliseconds(20),
       true,
       nanoseconds(1041666),
       milliseconds(250),
       25.0 / 960,
       false},
      // Three channels at 9600: 78.1 ms a slot.
      {{9600, 8, Parity::kNone, 1},
       3,
       milliseconds(75),
       false,
       nanoseconds(1041666),
       milliseconds(250),
       75.0 / 960,
       true},
      // 300 baud 8E1: 11 bits, 36.7 ms a character; 40 of them 1.467 s.
      {{300, 8, Parity::kEven, 1},
       1,
       milliseconds(1000),
       false,
       nanoseconds(36666666),
       nanoseconds(1466666640),
       25.0 * 11 / 300,
       false},
  };
  for (const auto& c : cases) {
    LogSettings settings;
    settings.channels = std::vector<int>(c.channels, 1);
    settings.interval = c.interval;
    settings.fast = c.fast;
    LineTiming t = line_timing(c.format, settings);
    SCOPED_TRACE(std::to_string(c.format.baud) + " baud, " + std::to_string(c.channels) +
                 " channel(s), every " + std::to_string(c.interval.count()) + " ms");
    EXPECT_EQ(t.character_time, c.character);
    EXPECT_EQ(t.reply_timeout, c.reply_timeout);
    EXPECT_DOUBLE_EQ(t.slot_seconds, c.slot_seconds);
    EXPECT_EQ(t.interval_too_short, c.too_short);
  }
}

}  // namespace
}  // namespace gm::gmlog
