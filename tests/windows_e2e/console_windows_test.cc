// The Windows console backend in Wine's console on a terminal: its own
// test program (tests/platform/backends/console_api_screen_win32_test.cc)
// needs a console on both sides, which only a terminal gives it here.
#include <gtest/gtest.h>

#include "tests/support/tmux_session.h"
#include "tests/windows_e2e/windows_e2e.h"

namespace gm::windows_e2e {
namespace {

TEST(ConsoleOnWindows, ConsoleApiScreenCarriesOutTheSequences) {
  TmuxSession session(wine_command_line("console_win32_tests", {}));
  ASSERT_EQ(session.wait_for_exit(), 0) << session.capture();
}

TEST(ConsoleOnWindows, KeysArriveAsPcCodes) {
  TmuxSession session(wine_command_line(
      "console_win32_tests", {"--gtest_also_run_disabled_tests", "--gtest_filter=ConsoleKeys.*"}));
  ASSERT_TRUE(session.wait_for_text("keys ready"));
  session.send_key("F1");
  session.send_key("Up");
  session.send_keys("a");
  session.send_key("Enter");
  ASSERT_EQ(session.wait_for_exit(), 0) << session.capture();
}

}  // namespace
}  // namespace gm::windows_e2e
