// gmsim run as a program: on its pseudo-terminal, through reconnects, on
// a device it did not create, and what it says when it cannot start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/pty_pair.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

// gmsim running, with its standard output and error on pipes of ours.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Child start(std::vector<std::string> args, const ChildSetup& setup = {}) {
  args.insert(args.begin(), built_program("gmsim"));
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  Child child;
  child.pid = start_child(args, setup, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  child.out = out[0];
  child.err = err[0];
  return child;
}

// Reads `fd` up to `stop` (or its end); gives up after `ms` without data.
std::string read_until(int fd, char stop, int ms = 5000) {
  std::string text;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return text;
    char c;
    if (read(fd, &c, 1) != 1) return text;
    text += c;
    if (c == stop) return text;
  }
}

// Sends `signal_number` (none for 0) and reaps: the exit status.
int finish(Child& child, int signal_number = 0) {
  if (signal_number != 0) kill(child.pid, signal_number);
  int status = wait_child(child.pid);
  close(child.out);
  close(child.err);
  return status;
}

std::string ask(int fd, const std::string& command) {
  std::string framed = "\x1b" + command + "\r";
  EXPECT_EQ(write(fd, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  return read_until(fd, '\r');
}

int open_raw(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

class Gmsim : public ::testing::Test {
 protected:
  TempDir temp_{"gmsim-e2e"};
  const std::string& dir_ = temp_.path();
};

TEST_F(Gmsim, ServesThroughReconnectsAndEndsCleanly) {
  std::string link = dir_ + "/meter";
  std::string log = dir_ + "/log.jsonl";
  Child gmsim = start({"--link", link, "--log=" + log});
  std::string path = read_until(gmsim.out, '\n');
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  path.pop_back();
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(target, path);

  int fd = open_raw(link);
  EXPECT_EQ(ask(fd, "TEST"), "TEST\r");
  EXPECT_EQ(ask(fd, "$*ST30"), "$*ST34\r");
  // Half a frame, then the client goes away; later clients are served,
  // each frame starting afresh at its ESC.
  ASSERT_EQ(write(fd, "\x1bLO", 3), 3);
  close(fd);
  for (int round = 0; round < 2; ++round) {
    fd = open_raw(path);
    EXPECT_EQ(ask(fd, "LO2"), "LO2\r");
    EXPECT_EQ(ask(fd, "$*ER11242000"), "$*ER11242147\r");  // still in test mode
    close(fd);
  }
  EXPECT_EQ(finish(gmsim, SIGTERM), 0);
  EXPECT_NE(access(link.c_str(), F_OK), 0);  // the link went with it
  std::ifstream in(log);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  EXPECT_EQ(lines, 7);  // the run's own line, six commands: the half frame was none
  in.clear();
  in.seekg(0);
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, line.find(",\"start\":")),
            "{\"program\":\"gmsim\",\"version\":\"" GM_VERSION "\",\"device\":\"" + path + "\"");
}

// The simulated meter's environment, as every simulated front takes it:
// GM_SIM_LOG is the exchange log when --log is not given, and --log wins.
TEST_F(Gmsim, LogsToGmSimLogUnlessToldOtherwise) {
  const std::string from_environment = dir_ + "/environment.jsonl";
  const std::string from_option = dir_ + "/option.jsonl";
  ChildSetup setup;
  setup.environment = {{"GM_SIM_LOG", from_environment}};
  for (bool option : {false, true}) {
    SCOPED_TRACE(option ? "--log" : "GM_SIM_LOG alone");
    Child gmsim = start(
        option ? std::vector<std::string>{"--log=" + from_option} : std::vector<std::string>{},
        setup);
    std::string path = read_until(gmsim.out, '\n');
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    path.pop_back();
    int fd = open_raw(path);
    EXPECT_EQ(ask(fd, "TEST"), "TEST\r");
    close(fd);
    EXPECT_EQ(finish(gmsim, SIGTERM), 0);
    std::vector<std::string> lines = text_lines(read_file(option ? from_option : from_environment));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"device\":\"" + path + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"sent\":\"TEST\""), std::string::npos) << lines[1];
    std::remove(from_environment.c_str());
  }
  EXPECT_NE(access(from_environment.c_str(), F_OK), 0) << "GM_SIM_LOG was written beside --log";
}

// --device on a terminal gmsim did not make: the test holds a pseudo-
// terminal's master side, as a PC's serial port would be, and gmsim serves
// its other end by path, set to the meter's line format.
TEST_F(Gmsim, ServesADeviceItDidNotCreate) {
  testing::PtyPair pty;
  termios t = pty.slave_termios();
  cfmakeraw(&t);
  tcsetattr(pty.master(), TCSANOW, &t);

  Child gmsim = start({"--device=" + pty.slave_path()});
  EXPECT_EQ(read_until(gmsim.out, '\n'), pty.slave_path() + "\n");
  EXPECT_EQ(ask(pty.master(), "TEST"), "TEST\r");
  EXPECT_EQ(ask(pty.master(), "$*ST10"), "$*ST16\r");
  EXPECT_EQ(finish(gmsim, SIGTERM), 0);
}

// The device is set to the meter's line format, --line's or 9600,8N1,
// whatever it was before: read back from the terminal gmsim opened. A
// pseudo-terminal keeps the speed and the stop bits it is set to (Linux
// makes it 8 bits and no parity whatever it is given).
TEST_F(Gmsim, DeviceIsSetToTheLineFormat) {
  const struct {
    std::vector<std::string> line;
    speed_t speed;
    bool two_stop_bits;
  } cases[] = {
      {{}, B9600, false},
      {{"--line=4800,7E2"}, B4800, true},
      {{"--line=19200,8O1"}, B19200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.empty() ? "default" : c.line[0]);
    testing::PtyPair pty;
    termios before = pty.slave_termios();
    cfmakeraw(&before);
    // Unlike every case above, so that a format left as found shows.
    cfsetispeed(&before, B1200);
    cfsetospeed(&before, B1200);
    before.c_cflag |= CSTOPB;
    if (c.two_stop_bits) before.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    tcsetattr(pty.master(), TCSANOW, &before);

    std::vector<std::string> args = {"--device=" + pty.slave_path()};
    args.insert(args.end(), c.line.begin(), c.line.end());
    Child gmsim = start(args);
    ASSERT_EQ(read_until(gmsim.out, '\n'), pty.slave_path() + "\n");
    termios t = pty.slave_termios();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ(finish(gmsim, SIGTERM), 0);
  }
}

// On a pseudo-terminal the line format a PC sets cannot be seen (Linux
// ptys carry 8 bits and no parity): said once at the start. A log that
// cannot be written is said at the end; the status stays 0.
TEST_F(Gmsim, SaysWhatAPseudoTerminalHidesAndALogThatFailed) {
  Child gmsim = start({"--log=/dev/full"});
  std::string path = read_until(gmsim.out, '\n');
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  path.pop_back();
  // Two lines, each within an 80-column terminal.
  std::string warning = read_until(gmsim.err, '\n');
  warning += read_until(gmsim.err, '\n');
  EXPECT_EQ(warning,
            "gmsim: a pseudo-terminal carries 8 data bits and no parity, so a PC set to 7O1\n"
            "against an 8N1 meter goes unseen here; GM_COMn=sim or a serial port catches it\n");
  int fd = open_raw(path);
  EXPECT_EQ(ask(fd, "TEST"), "TEST\r");
  close(fd);
  kill(gmsim.pid, SIGTERM);
  EXPECT_EQ(read_until(gmsim.err, '\n'),
            "gmsim: cannot write trace file /dev/full: No space left on device; the log is "
            "incomplete\n");
  EXPECT_EQ(finish(gmsim), 0);

  // The "++" controller front has no line format to check: no such line.
  Child gpib = start({"--gpib"});
  ASSERT_NE(read_until(gpib.out, '\n'), "");
  kill(gpib.pid, SIGTERM);
  EXPECT_EQ(read_until(gpib.err, '\n'), "");  // its end of file
  EXPECT_EQ(finish(gpib), 0);
}

TEST_F(Gmsim, FaultsFromTheCommandLine) {
  Child gmsim =
      start({"--fault=stray,from=2,count=1,char=@;short,command=$*ST", "--refuse=1:meter:242"});
  std::string path = read_until(gmsim.out, '\n');
  path.pop_back();
  int fd = open_raw(path);
  EXPECT_EQ(ask(fd, "TEST"), "TEST\r");
  EXPECT_EQ(ask(fd, "TEST"), "@TEST\r");
  EXPECT_EQ(ask(fd, "$*ST10"), "$*ST1\r");
  EXPECT_EQ(ask(fd, "$*ER11242000"), "$*ER11242ERR\r");
  close(fd);
  EXPECT_EQ(finish(gmsim, SIGINT), 0);
}

// A FIFO named as the description: refused at once, not opened, which
// would wait for a writer that never comes.
TEST_F(Gmsim, FifoIsRefusedWithoutWaitingForAWriter) {
  std::string fifo = dir_ + "/meter.toml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child gmsim = start({fifo});
  std::string err = read_until(gmsim.err, '\n');
  // Still waiting after the read gave up: end it, so the test fails and goes on.
  EXPECT_EQ(finish(gmsim, err.empty() ? SIGKILL : 0), 66);
  EXPECT_EQ(err, "gmsim: cannot load meter description " + fifo +
                     ": not a regular file; see " GM_METER_EXAMPLES " for the format\n");
}

TEST_F(Gmsim, RefusesBadInputWithTheReasonAndStatus) {
  std::string bad = dir_ + "/bad.toml";
  std::ofstream(bad) << "model = \"MODEL-7100\"\n[[channel]]\nprobe = 3\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{bad},
       65,
       "gmsim: cannot load meter description " + bad +
           ":3: \"probe\" must be a table; see " GM_METER_EXAMPLES " for the format\n"},
      {{dir_ + "/none.toml"},
       66,
       "gmsim: cannot load meter description " + dir_ +
           "/none.toml: No such file or directory; see " GM_METER_EXAMPLES " for the format\n"},
      {{"--colour"},
       64,
       "gmsim: unknown option --colour\nTry 'gmsim --help' for more information.\n"},
      {{"--line=fast"},
       64,
       "gmsim: bad --line \"fast\" (for example --line=9600,8N1)\n"
       "Try 'gmsim --help' for more information.\n"},
      {{dir_},
       66,
       "gmsim: cannot load meter description " + dir_ +
           ": Is a directory; see " GM_METER_EXAMPLES " for the format\n"},
      // Every front creates its log before it serves.
      {{"--gpib", "--tcp=0", "--log=" + dir_ + "/no/log.jsonl"},
       73,
       "gmsim: cannot create trace file " + dir_ +
           "/no/log.jsonl: No such file or directory; give --log a file in a writable directory\n"},
      // ... and before its --link, which a failed start does not leave behind.
      {{"--link=" + dir_ + "/meter-link", "--log=" + dir_ + "/no/log.jsonl"},
       73,
       "gmsim: cannot create trace file " + dir_ +
           "/no/log.jsonl: No such file or directory; give --log a file in a writable directory\n"},
      {{"--device=" + dir_ + "/none"},
       74,
       "gmsim: cannot open " + dir_ +
           "/none: No such file or directory; check the device and that "
           "no other program has it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Child gmsim = start(c.args);
    std::string err = read_until(gmsim.err, '\n');
    if (c.status == 64) err += read_until(gmsim.err, '\n');
    EXPECT_EQ(read_until(gmsim.out, '\n', 100), "");
    EXPECT_EQ(finish(gmsim), c.status);
    EXPECT_EQ(err, c.message);
  }
  struct stat link_status {};
  EXPECT_NE(lstat((dir_ + "/meter-link").c_str(), &link_status), 0) << "a link was left behind";
}

// A client of the "++" controller on TCP that sends and never reads fills
// both directions of its connection; gmsim, waiting for room to answer,
// still ends at SIGINT.
TEST_F(Gmsim, TcpClientThatNeverReadsDoesNotHoldAnInterrupt) {
  Child gmsim = start({"--gpib", "--tcp=0", "--print-port"});
  std::string port = read_until(gmsim.out, '\n');
  ASSERT_FALSE(port.empty());
  int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fcntl(client, F_SETFL, O_NONBLOCK);
  // Questions until the connection takes no more: gmsim is then stuck on
  // answers nobody reads (each answer is longer than its question).
  std::string questions;
  for (int i = 0; i < 512; ++i) questions += "++ver\n";
  for (int idle = 0; idle < 20;) {
    if (send(client, questions.data(), questions.size(), MSG_NOSIGNAL) > 0) {
      idle = 0;
    } else {
      ++idle;
      usleep(10000);
    }
  }
  kill(gmsim.pid, SIGINT);
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    int status = 0;
    ended = waitpid(gmsim.pid, &status, WNOHANG) == gmsim.pid;
    if (!ended) usleep(10000);
  }
  EXPECT_TRUE(ended) << "gmsim did not end within 5 s of SIGINT";
  if (!ended) {
    kill(gmsim.pid, SIGKILL);
    waitpid(gmsim.pid, nullptr, 0);
  }
  close(client);
  close(gmsim.out);
  close(gmsim.err);
}

TEST(GmsimCommandLine, HelpAndVersion) {
  Child help = start({"--help"});
  std::string first = read_until(help.out, '\n');
  EXPECT_EQ(finish(help), 0);
  EXPECT_EQ(first, "Usage: gmsim [OPTIONS] [FILE]\n");
  Child version = start({"--version"});
  EXPECT_EQ(read_until(version.out, '\n'), std::string("gmsim (gmtools) ") + GM_VERSION + "\n");
  EXPECT_EQ(finish(version), 0);
}

}  // namespace
}  // namespace gm::e2e
