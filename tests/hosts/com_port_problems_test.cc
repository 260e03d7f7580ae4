/*
 * Opens PC COM ports on devices that fail in different ways and checks the sentence a user gets
 * for each. The opener given to PcComPorts picks the device from the zero-based COM index, and
 * com_port_problems then reports from that same object, so the opens must come first.
 */
#include "hosts/com_port_problems.h"

#include <unistd.h>

#include <cerrno>

#include "gtest/gtest.h"
#include "platform/host_serial.h"
#include "tests/platform/pty_pair.h"

namespace gm {
namespace {

using std::chrono::nanoseconds;
using testing::PtyPair;

TEST(ComPortProblems, NameTheDeviceAndWhatToDo) {
  PtyPair pty;
  const std::string path = pty.slave_path();
  // The holder stays open to the end of the test, and it belongs to this same process: that is why
  // the message below names the test's own program and pid.
  auto holder = open_host_serial(path, 0);  // another program has the port
  ASSERT_TRUE(holder.line);
  PcComPorts pc(
      [&](int com) {
        if (com == 0) return open_host_serial(path, com);
        if (com == 1) return open_host_serial("/tmp/gm-no-such-dir/ttyUSB9", com);
        LineOpenResult sim;
        sim.error = OsError{"read meter file bad.toml", 0, "line 3: expected a channel"};
        sim.exit_status = 65;
        return sim;
      },
      nanoseconds(1000));
  for (int com = 0; com < 3; ++com) EXPECT_FALSE(pc.open(com).line);
  // COM3 is opened a second time here, yet the list below has one line for it.
  EXPECT_EQ(pc.open(2).exit_status, 65);
  EXPECT_EQ(
      com_port_problems(pc),
      (std::vector<std::string>{
          "cannot open " + path + " (COM1): in use by " + program_invocation_short_name + " (pid " +
              std::to_string(getpid()) + "); close the other program or set GM_COM1",
          "cannot open /tmp/gm-no-such-dir/ttyUSB9 (COM2): No such file or "
          "directory; plug the device in or set GM_COM2",
          "cannot read meter file bad.toml: line 3: expected a channel",
      }));
}

TEST(ComPortProblems, LostDeviceIsAProblem) {
  PtyPair pty;
  PcComPorts pc([&](int com) { return open_host_serial(pty.slave_path(), com); },
                nanoseconds(1000));
  ASSERT_TRUE(pc.open(0).line);
  pty.close_master();
  // The loss shows only as the port is used, so the loop keeps reading COM1's line status
  // register; the limit of 1000 makes a missed hang-up fail below instead of hanging.
  for (int i = 0; i < 1000 && !pc.open(0).line->lost(); ++i) pc.port_io().in(0x3FD);
  EXPECT_EQ(com_port_problems(pc),
            (std::vector<std::string>{"lost " + pty.slave_path() +
                                      " (COM1): the device hung up (unplugged, or its other end "
                                      "closed); check the cable and the meter, then run again"}));
}

}  // namespace
}  // namespace gm
