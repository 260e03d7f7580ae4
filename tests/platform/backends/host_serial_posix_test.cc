/*
 * Drives a host serial line through a pseudo-terminal pair: the line opens the slave side, and the
 * test plays the device on the master side. Data is checked in both directions, then the way of
 * held bytes through the process and the kernel's queue, the termios settings as the slave reports
 * them, and the errors of an open that fails. The last test closes the master and polls a Uart8250
 * on top of the dead line. Each test that needs a pair makes its own, so no line state passes
 * between tests.
 */
#include "platform/backends/host_serial_posix.h"

#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "platform/uart8250.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/forwarding_line.h"

namespace gm {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using testing::PtyPair;

// On failure the error text is printed and a null pointer comes back, so callers assert the line
// before they use it. The streamed describe() runs only when the expectation fails, so the empty
// error of a good open is never dereferenced.
std::unique_ptr<SerialLine> open_line(const std::string& path, int com_index = 0) {
  LineOpenResult result = open_host_serial(path, com_index);
  EXPECT_FALSE(result.error) << describe(*result.error);
  return std::move(result.line);
}

// The next character, waiting up to a second for it while the line lives.
std::optional<ReceivedChar> next_char(SerialLine& line) {
  for (int i = 0; i < 100 && !line.lost(); ++i) {
    if (auto c = line.receive()) return c;
    line.wait_for_input(milliseconds(10));
  }
  return std::nullopt;
}

// A real line whose waits are counted.
class CountingLine : public ForwardingLine {
 public:
  using ForwardingLine::ForwardingLine;
  void wait_for_input(nanoseconds t) override {
    ++waits_;
    ForwardingLine::wait_for_input(t);
  }
  void wait_for_transmitter(nanoseconds t) override {
    ++waits_;
    ForwardingLine::wait_for_transmitter(t);
  }
  int waits_ = 0;
};

TEST(HostSerial, CarriesBytesBothWaysEightBitClean) {
  PtyPair pty;
  auto line = open_line(pty.slave_path());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->name(), pty.slave_path());
  // The length is given because the string holds a NUL that would otherwise end it. With PARMRK
  // the kernel doubles a received 0xFF, so the line must hand the pair back as one character
  // without errors.
  pty.write_master(std::string("A\xFF\0\r", 4));
  for (int expected : {0x41, 0xFF, 0x00, 0x0D}) {
    auto c = next_char(*line);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->value, expected);
    EXPECT_EQ(c->errors, 0);
  }
  EXPECT_FALSE(line->receive());
  for (char c : std::string("\x1BTEST\r\xFF")) line->send(static_cast<std::uint8_t>(c));
  EXPECT_TRUE(line->transmitter_empty());
  EXPECT_EQ(pty.read_master(7), "\x1BTEST\r\xFF");
  EXPECT_FALSE(line->lost());
}

bool master_has_input(PtyPair& pty) {
  pollfd p{pty.master(), POLLIN, 0};
  return poll(&p, 1, 20) > 0;
}

TEST(HostSerial, HeldBytesLeaveOnFlushOrWait) {
  PtyPair pty;
  auto line = open_line(pty.slave_path());
  ASSERT_TRUE(line);
  for (char c : std::string("\x1BTEST\r")) line->send_later(static_cast<std::uint8_t>(c));
  EXPECT_TRUE(line->transmitter_empty()) << "a queue with room takes them";
  EXPECT_FALSE(master_has_input(pty)) << "held in the process until flushed";
  line->flush();
  EXPECT_EQ(pty.read_master(6), "\x1BTEST\r");
  line->send_later('A');
  line->wait_for_input(milliseconds(1));
  EXPECT_EQ(pty.read_master(1), "A") << "a program that waits has finished sending";
}

// Nobody reads the master: the kernel's queue fills, the transmitter reads
// busy, and once the queue drains every byte arrives, in order.
TEST(HostSerial, FullKernelQueueShowsABusyTransmitterAndLosesNothing) {
  PtyPair pty;
  auto line = open_line(pty.slave_path());
  ASSERT_TRUE(line);
  std::string sent;
  while (line->transmitter_empty() && sent.size() < 10'000'000) {
    const char c = static_cast<char>('a' + sent.size() % 26);
    line->send_later(static_cast<std::uint8_t>(c));
    sent += c;
  }
  ASSERT_FALSE(line->transmitter_empty()) << "the queue never filled";
  std::string got;
  while (got.size() < sent.size()) {
    // An empty chunk ends the loop, so lost bytes show up in the comparisons below and do not hang
    // the test.
    const std::string chunk = pty.read_master(1);
    if (chunk.empty()) break;
    got += chunk;
    line->wait_for_transmitter(milliseconds(1));
  }
  EXPECT_TRUE(line->transmitter_empty());
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes lost or out of order";
  EXPECT_FALSE(line->lost());
}

TEST(HostSerial, OpensRawWithPerCharacterErrorMarks) {
  PtyPair pty;
  auto line = open_line(pty.slave_path());
  ASSERT_TRUE(line);
  const termios t = pty.slave_termios();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t{CS8});
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
  // With INPCK and PARMRK on and IGNPAR off, a byte with a parity or framing error arrives as 0xFF
  // 0x00 and the byte, so the error stays tied to its character. ISTRIP, IXON and ICRNL would
  // alter or swallow data: bit 7, the XON and XOFF bytes, and carriage returns.
  EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | IGNPAR | ISTRIP | IXON | IXOFF | BRKINT | ICRNL),
            tcflag_t{INPCK | PARMRK});
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{0});
  EXPECT_EQ(t.c_oflag & OPOST, tcflag_t{0});
}

// A pseudo-terminal forces CS8 and clears PARENB whatever it is given; it
// keeps the speed, PARODD and CSTOPB.
TEST(HostSerial, SetFormatTakesTheNearestSpeed) {
  PtyPair pty;
  auto line = open_line(pty.slave_path());
  ASSERT_TRUE(line);
  // 20000 has no termios constant: 19200 is 800 away and 38400 is 18400 away, so B19200 is
  // expected.
  line->set_format({20000, 6, Parity::kOdd, 2});
  const termios t = pty.slave_termios();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & (PARODD | CSTOPB), tcflag_t{PARODD | CSTOPB});
}

TEST(HostSerial, SecondUserIsToldTheDeviceIsBusy) {
  PtyPair pty;
  auto first = open_line(pty.slave_path(), 0);
  ASSERT_TRUE(first);
  // Run as root, TIOCEXCL lets this open through: the flock() must stop it.
  LineOpenResult second = open_host_serial(pty.slave_path(), 1);
  EXPECT_FALSE(second.line);
  ASSERT_TRUE(second.error);
  // The holder is this test program itself, named as the OS tells it.
  EXPECT_EQ(second.error->error_number, EBUSY);
  EXPECT_EQ(describe(*second.error), "open " + pty.slave_path() + " (COM2): in use by " +
                                         program_invocation_short_name + " (pid " +
                                         std::to_string(getpid()) + ")");
  first.reset();
  EXPECT_TRUE(open_host_serial(pty.slave_path(), 1).line) << "free again once closed";
}

TEST(HostSerial, DeviceThatCannotBeOpenedGivesOneError) {
  char dir[] = "/tmp/gm_host_serial_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string file = std::string(dir) + "/plain";
  std::ofstream(file) << "not a terminal";
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {std::string(dir) + "/ttyGONE",
       "open " + std::string(dir) + "/ttyGONE (COM3): No such file or directory"},
      {file, "open " + file + " (COM3): Inappropriate ioctl for device"},
  };
  // The missing name fails in the open itself; the plain file exists but refuses a terminal
  // request (ENOTTY). Index 2 reads as COM3 in both messages.
  for (const auto& c : cases) {
    LineOpenResult result = open_host_serial(c.path, 2);
    EXPECT_FALSE(result.line);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(describe(*result.error), c.message);
  }
  unlink(file.c_str());
  rmdir(dir);
}

TEST(HostSerial, ClosedPeerLosesTheLineWhichThenSleepsInsteadOfSpinning) {
  PtyPair pty;
  auto line = open_line(pty.slave_path());
  ASSERT_TRUE(line);
  pty.close_master();
  // The hang-up is noticed by reading: next_char() gives up as soon as lost() is set, and the
  // error below names the read.
  EXPECT_FALSE(next_char(*line));
  ASSERT_TRUE(line->lost());
  EXPECT_EQ(describe(*line->lost()),
            "read " + pty.slave_path() +
                " (COM1): the device hung up (unplugged, or its other end closed)");
  line->send('A');  // dropped, not an error
  line->set_format({4800, 8, Parity::kEven, 1});
  EXPECT_TRUE(line->transmitter_empty());

  // 100,000 empty polls of 100 ns are 10 ms: a handful of 1 ms sleeps. A
  // wait that came straight back would be called for nearly every poll.
  CountingLine counting(*line);
  Uart8250 uart(&counting, nanoseconds(100));
  // 0x60 is the two transmitter-empty bits, 0x20 and 0x40, with data-ready and the error bits
  // clear: to the program a lost line looks idle and silent.
  for (int i = 0; i < 100'000; ++i) ASSERT_EQ(uart.read(kUartLsr), 0x60);
  EXPECT_LT(counting.waits_, 100);
}

}  // namespace
}  // namespace gm
