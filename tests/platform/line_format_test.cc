#include "platform/line_format.h"

#include "gtest/gtest.h"

namespace gm {
namespace {

TEST(LineFormatText, BaudThenDataParityStop) {
  EXPECT_EQ(to_string({9600, 8, Parity::kNone, 1}), "9600,8N1");
  EXPECT_EQ(to_string({4800, 8, Parity::kEven, 1}), "4800,8E1");
  EXPECT_EQ(to_string({110, 7, Parity::kOdd, 2}), "110,7O2");
}

}  // namespace
}  // namespace gm
