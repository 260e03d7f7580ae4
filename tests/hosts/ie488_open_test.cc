#include "hosts/ie488_open.h"

#include <gtest/gtest.h>

#include "tests/platform/pty_pair.h"

namespace gm {
namespace {

// A serial device where nothing answers the adapter's ++ver (the far end
// of a pseudo-terminal that reads nothing): the line names the controller,
// the two seconds it was given, and what to check.
TEST(Ie488Open, SilentAdapterIsToldWithWhatToCheck) {
  testing::PtyPair pty;
  const std::string name = "prologix:" + pty.slave_path();
  Ie488OpenResult opened = open_ie488_firmware(name, "");
  EXPECT_FALSE(opened.firmware);
  EXPECT_EQ(opened.exit_status, 1);
  EXPECT_EQ(opened.error, "GPIB controller " + name +
                              ": no answer to ++ver within 2 s; is it a \"++\" GPIB controller?");
}

}  // namespace
}  // namespace gm
