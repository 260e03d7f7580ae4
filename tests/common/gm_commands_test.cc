#include "common/gm_commands.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

TEST(GmCommands, FrameIsEscTextCr) {
  EXPECT_EQ(frame("TEST"), std::string("\x1BTEST\r"));
  EXPECT_EQ(frame(""), std::string("\x1B\r"));
}

TEST(GmCommands, EchoRule) {
  const struct {
    const char* command;
    const char* reply;
    unsigned char compare;
    bool accepted;
  } cases[] = {
      {"TEST", "TEST", 1, true},
      {"TEST", "TESTX", 1, false},              // one character more
      {"TEST", "TESX", 1, false},               // whole echo differs in the last character
      {"TESX", "TES0", 0, true},                // NOTEST: first three and the length
      {"$*ST10", "$*S106", 0, true},            // status flags at position 5
      {"$*ST10", "$*S10", 0, false},            // one short
      {"ME100000000", "ME1+0012.34", 2, true},  // any value but 1 is the short test
      {"MO12", "MO1", 1, false},
      {"RA12", "XA12", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + c.reply);
    EXPECT_EQ(echo_matches(c.command, c.reply, c.compare), c.accepted);
  }
}

TEST(GmCommands, RangeTextsDifferPerDemonstration) {
  EXPECT_STREQ(RANGE1_30G, "RA12");
  EXPECT_STREQ(RANGE1_3KG, "RA14");
}

}  // namespace
}  // namespace gm
