#include "common/gm_commands.h"

#include <gtest/gtest.h>

namespace gm {
namespace {

TEST(GmCommands, FrameIsEscTextCr) {
  EXPECT_EQ(frame("TEST"), std::string("\x1BTEST\r"));
  EXPECT_EQ(frame(""), std::string("\x1B\r"));
}

}  // namespace
}  // namespace gm
