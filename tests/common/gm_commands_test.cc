/*
 * Checks that a command's text is framed between ESC and CR, even when empty, and pins two range
 * texts.
 */
#include "common/gm_commands.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

TEST(GmCommands, FrameIsEscTextCr) {
  EXPECT_EQ(frame("TEST"), std::string("\x1BTEST\r"));
  EXPECT_EQ(frame(""), std::string("\x1B\r"));
}

TEST(GmCommands, RangeTextsDifferPerDemonstration) {
  EXPECT_STREQ(RANGE1_30G, "RA12");
  EXPECT_STREQ(RANGE1_3KG, "RA14");
}

}  // namespace
}  // namespace gm
