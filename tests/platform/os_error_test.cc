#include "platform/os_error.h"

#include <cerrno>

#include "gtest/gtest.h"

namespace gm {
namespace {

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
