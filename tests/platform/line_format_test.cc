/*
 * Checks the text form of a line format in both directions, written from a LineFormat and parsed
 * back.
 */
#include "platform/line_format.h"

#include "gtest/gtest.h"

namespace gm {
namespace {

TEST(LineFormatText, BaudThenDataParityStop) {
  EXPECT_EQ(to_string({9600, 8, Parity::kNone, 1}), "9600,8N1");
  EXPECT_EQ(to_string({4800, 8, Parity::kEven, 1}), "4800,8E1");
  EXPECT_EQ(to_string({110, 7, Parity::kOdd, 2}), "110,7O2");
}

TEST(LineFormatText, Parses) {
  EXPECT_EQ(parse_line_format("9600,8N1"), (LineFormat{9600, 8, Parity::kNone, 1}));
  // A lower-case parity letter parses too, though to_string writes a capital.
  EXPECT_EQ(parse_line_format("1200,7o2"), (LineFormat{1200, 7, Parity::kOdd, 2}));
  for (const char* bad :
       {"", "9600", "9600,8N", "9600,9N1", "9600,8X1", "9600,8N3", "x,8N1", "0,8N1", "9600,8N1,"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_line_format(bad));
  }
}

}  // namespace
}  // namespace gm
