#include "common/gm_commands.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

TEST(GmCommands, FrameIsEscTextCr) {
  EXPECT_EQ(frame("TEST"), std::string("\x1BTEST\r"));
  EXPECT_EQ(frame(""), std::string("\x1B\r"));
}

TEST(GmCommands, OnChannelSetsTheDigitAfterTheTwoLetters) {
  EXPECT_EQ(on_channel(MEASURE1, 3), "ME300000000");
  EXPECT_EQ(on_channel(DISPLAY1, 2), "DI2222");
  EXPECT_EQ(on_channel(MEASURE1, 1), MEASURE1);
  EXPECT_EQ(on_channel("ME", 2), "ME");  // no digit to set
}

TEST(GmCommands, EchoRuleIsTheLengthAndTheWholeTextOrThreeCharacters) {
  // The command table: every reply is as long as the command text; a
  // set-up command comes back whole, NOTEST and MEASURE1 need only their
  // first three characters ("TES", "ME1").
  const struct {
    const char* command;
    const char* reply;
    bool whole_echo;
    bool echoes;
  } cases[] = {
      {"RA14", "RA14", true, true},
      {"RA14", "RA15", true, false},   // the last character differs
      {"RA14", "RA1", true, false},    // one short
      {"RA14", "RA14 ", true, false},  // one long
      {"TESX", "TES1", false, true},
      {"TESX", "TES1", true, false},
      {"TESX", "TEZX", false, false},                 // the third character differs
      {"ME100000000", "ME1+1.23E+3", false, true},    // 11 characters
      {"ME100000000", "ME2+1.23E+3", false, false},   // another channel's
      {"ME100000000", "ME1+1.23E+", false, false},    // one short
      {"ME100000000", "ME1+1.234E+3", false, false},  // one long
      {"ME100000000", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + c.reply);
    EXPECT_EQ(reply_echoes(c.command, c.reply, c.whole_echo), c.echoes);
  }
}

}  // namespace
}  // namespace gm
