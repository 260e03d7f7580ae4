#include "caldump/reply_check.h"

#include <gtest/gtest.h>

#include "caldump/uart_link.h"
#include "tests/caldump/rig.h"

namespace gm::caldump {
namespace {

// The meter's replies as its command set describes them: the read command
// echoed through the address, then three digits or an 'E' at 9; STATUS
// echoed through the channel, then the flags character.
TEST(ReplyCheck, EveryReplyAMeterGivesIsAccepted) {
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"$*ER11056000", "$*ER11056200\r"},  // channel 1, meter EEPROM, address 56
      {"$*ER11056000", "$*ER11056000\r"},
      {"$*ER11056000", "$*ER11056255\r"},  // the largest byte
      {"$*ER30146000", "$*ER30146072\r"},  // channel 3, probe EEPROM
      {"$*ER11056000", "$*ER11056E00\r"},  // refused
      {"$*ER11056000", "$*ER11056ERR\r"},
      {"$*ST10", "$*ST10\r"},  // nothing fitted
      {"$*ST20", "$*ST22\r"},  // probe bit without the channel
      {"$*ST20", "$*ST24\r"},  // channel without a probe
      {"$*ST30", "$*ST36\r"},  // channel and probe
      {"$*ST30", "$*ST37\r"},  // the third bit, which nothing reads
      {"TESX", "TESX\r"},      // other commands: the echo rule alone
      {"TESX", "TESQ\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_TRUE(reply_identifies_command(c.command, c.reply));
  }
}

TEST(ReplyCheck, RepliesOfOtherCommandsOrDamagedValuesAreRefused) {
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"$*ER11153000", "$*ER11152027\r"},  // the previous address's late reply
      {"$*ER11056000", "$*ER21056200\r"},  // another channel
      {"$*ER11056000", "$*ER10056200\r"},  // the probe EEPROM
      {"$*ER11056000", "$*ER11056256\r"},  // not a byte
      {"$*ER11056000", "$*ER11056-01\r"},
      {"$*ER11056000", "$*ER11056 25\r"},
      {"$*ER11056000", "$*ER1105620\xEE\r"},
      {"$*ER11056000", "$*ER11056"},  // cut short
      {"$*ER11056000", ""},
      {"$*ST10", "$*ST20\r"},  // another channel's flags
      {"$*ST10", "$*ST18\r"},  // not a flags digit
      {"$*ST10", "$*ST1F\r"},
      {"$*ST10", "$*ST1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_FALSE(reply_identifies_command(c.command, c.reply));
  }
}

TEST(ReplyCheck, LateReplyOfAnEarlierReadIsNotTakenForTheNext) {
  // The reply to address 152 comes in just ahead of the one to 153.
  Rig rig;
  int calls = 0;
  rig.meter.handler = [&](const std::string& command) -> std::string {
    if (++calls == 1) return "$*ER11152027\r" + command.substr(0, 9) + "042\r";
    return command.substr(0, 9) + "042\r";
  };
  auto cd = rig.make();
  EXPECT_EQ(GM_setup(*cd, "$*ER11153000", 0), 0);
  EXPECT_STREQ(cd->GM_response, "$*ER11153042\r");
  // The drain took the first attempt's own reply: one retry was enough.
  EXPECT_EQ(rig.meter.commands.size(), 2u);
}

TEST(ReplyCheck, RestOfASplitReplyIsDrainedBeforeTheRetry) {
  // A CR inside the reply ends it early; its rest must not start the next
  // attempt's reply.
  Rig rig;
  int calls = 0;
  rig.meter.handler = [&](const std::string&) -> std::string {
    return ++calls == 1 ? "TE\rST\r" : "TEST\r";
  };
  auto cd = rig.make();
  EXPECT_EQ(GM_setup(*cd, "TEST", 1), 0);
  EXPECT_EQ(rig.meter.commands.size(), 2u);
  ASSERT_EQ(rig.trace.entries.size(), 2u);
  EXPECT_EQ(rig.trace.entries[1].reply, "TEST\r");
}

}  // namespace
}  // namespace gm::caldump
