#include <cerrno>

#include "gtest/gtest.h"
#include "platform/line_format.h"
#include "platform/os_error.h"

namespace gm {
namespace {

TEST(LineFormatText, BaudThenDataParityStop) {
  EXPECT_EQ(to_string({9600, 8, Parity::kNone, 1}), "9600,8N1");
  EXPECT_EQ(to_string({4800, 8, Parity::kEven, 1}), "4800,8E1");
  EXPECT_EQ(to_string({110, 7, Parity::kOdd, 2}), "110,7O2");
}

TEST(OsErrorText, ContextThenReason) {
  EXPECT_EQ(describe({"open /dev/ttyUSB0 (COM1)", EBUSY, {}}),
            "open /dev/ttyUSB0 (COM1): Device or resource busy");
  EXPECT_EQ(describe({"read /dev/pts/3 (COM1)", 0, "the device hung up"}),
            "read /dev/pts/3 (COM1): the device hung up");
  EXPECT_EQ(describe({"meter.toml", 0, {}}), "meter.toml");
  EXPECT_EQ(reason({"open x", ENOENT, {}}), "No such file or directory");
  // A detail is said in place of the OS's own words.
  EXPECT_EQ(describe({"open /dev/pts/3 (COM1)", EBUSY, "in use by gmsim (pid 7)"}),
            "open /dev/pts/3 (COM1): in use by gmsim (pid 7)");
}

}  // namespace
}  // namespace gm
