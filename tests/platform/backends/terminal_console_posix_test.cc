// The terminal backend on real pseudo-terminals: what the screen gets,
// keys from the keyboard, and the terminal given back as found on every
// way out (destructor, exit(), interrupts). These tests change process-wide
// state (locale environment, signal handlers), so they have their own binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/console.h"
#include "platform/interrupts.h"
#include "platform/terminal_console.h"
#include "tests/support/recording_clock.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/tmux_session.h"

namespace gm {
namespace {

constexpr std::chrono::seconds kDeadline{10};

// A pseudo-terminal pair; the slave side as a program's terminal would be.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  void type(const std::string& bytes) const {
    EXPECT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the screen got until `text` shows up (or the deadline).
  std::string read_until(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (screen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd in{master, POLLIN, 0};
      if (poll(&in, 1, 50) <= 0) continue;
      char buffer[256];
      ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      screen.append(buffer, static_cast<std::size_t>(got));
    }
    return screen;
  }
  // Bytes waiting on the keyboard side, read as a program after us would.
  std::string unread_keys() const {
    std::string keys;
    pollfd in{slave, POLLIN, 0};
    while (poll(&in, 1, 200) > 0) {
      char buffer[64];
      ssize_t got = ::read(slave, buffer, sizeof buffer);
      if (got <= 0) break;
      keys.append(buffer, static_cast<std::size_t>(got));
    }
    return keys;
  }
  // Waits (up to the deadline) until `count` typed bytes are in the
  // slave's input queue.
  bool wait_for_pending_input(int count) const {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    int pending = 0;
    while ((ioctl(slave, FIONREAD, &pending) != 0 || pending < count) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pending >= count;
  }
  termios modes() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  int master = -1;
  int slave = -1;
  std::string screen;
};

constexpr tcflag_t kKeyboardFlags = ICANON | ECHO | ISIG;

TEST(TerminalConsole, ScreenGetsSequencesUtf8AndCrLf) {
  const struct {
    const char* locale;
    bool onlcr;
    std::string expected;
  } cases[] = {
      {"C.UTF-8", true, "\x1b[1m╔═╗\r\nnext"},
      {"C.UTF-8", false, "\x1b[1m╔═╗\r\nnext"},
      {"C", true, "\x1b[1m+=+\r\nnext"},
  };
  ScopedEnvironment env;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " onlcr " << c.onlcr);
    env.set("LC_ALL", c.locale);
    Pty pty;
    termios t = pty.modes();
    if (!c.onlcr) t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    tcsetattr(pty.slave, TCSANOW, &t);
    {
      TerminalConsole device(pty.slave, pty.slave);
      RecordingClock clock;
      Console console(device, clock);
      EXPECT_TRUE(device.is_terminal());
      console.highvideo();
      console.printf("\xC9\xCD\xBB\nnext");
      EXPECT_EQ(pty.read_until("next"), c.expected);
    }
    // The restore puts normal intensity back, and nothing else.
    EXPECT_EQ(pty.read_until("\x1b[0m"), c.expected + "\x1b[0m");
  }
}

TEST(TerminalConsole, KeyboardModesWhileRunningAndAsFoundAfter) {
  Pty pty;
  const termios before = pty.modes();
  {
    TerminalConsole device(pty.slave, pty.slave);
    termios running = pty.modes();
    EXPECT_EQ(running.c_lflag & kKeyboardFlags, static_cast<tcflag_t>(ISIG));
    // Ctrl-C must not flush what is written but not yet shown.
    EXPECT_NE(running.c_lflag & NOFLSH, 0u);
    EXPECT_EQ(running.c_oflag, before.c_oflag);
  }
  const termios after = pty.modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

// A key typed to a program that looks at the keyboard is its own, taken
// or not: none is left for the shell. A program that never looks (caldump)
// leaves keys typed ahead for the shell.
TEST(TerminalConsole, KeysLeftUnreadGoWithAProgramThatReadsKeys) {
  const struct {
    bool looks;
    const char* left_for_the_shell;
  } cases[] = {{true, ""}, {false, "ls\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.looks);
    Pty pty;
    {
      TerminalConsole device(pty.slave, pty.slave);
      pty.type("ls\n");
      ASSERT_TRUE(pty.wait_for_pending_input(3));
      if (c.looks) {
        EXPECT_TRUE(device.key_waiting());
      }
    }
    EXPECT_EQ(pty.unread_keys(), c.left_for_the_shell);
  }
}

TEST(TerminalConsole, KeysAreDecodedAndKbhitTakesNothing) {
  Pty pty;
  TerminalConsole device(pty.slave, pty.slave);
  EXPECT_FALSE(device.key_waiting());
  pty.type("a\x1bOP\x1b[6~\r");
  ASSERT_TRUE(device.key_waiting());
  int in_kernel = 0;
  ioctl(pty.slave, FIONREAD, &in_kernel);
  EXPECT_EQ(in_kernel, 9);  // still all in the kernel: a poll reads nothing
  std::vector<int> codes;
  for (int i = 0; i < 6; ++i) codes.push_back(device.read_key());
  EXPECT_EQ(codes, (std::vector<int>{'a', 0, 0x3B, 0xE0, 0x51, 0x0D}));
  EXPECT_FALSE(device.key_waiting());

  pty.type("\x1b");  // nothing follows: after a short wait it is ESC itself
  EXPECT_EQ(device.read_key(), 27);
  pty.type("\x1b[A");
  EXPECT_EQ(device.read_key(), 0xE0);
  EXPECT_TRUE(device.key_waiting());  // the scan code is kept in the device
  EXPECT_EQ(device.read_key(), 0x48);
}

TEST(TerminalConsole, SizeComesFromTheTerminal) {
  Pty pty;
  winsize small{10, 40, 0, 0};
  ioctl(pty.slave, TIOCSWINSZ, &small);
  TerminalConsole device(pty.slave, pty.slave);
  EXPECT_EQ(device.size().columns, 40);
  EXPECT_EQ(device.size().rows, 10);
}

TEST(TerminalConsole, OutputThatIsNotATerminalGetsTextOnly) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    TerminalConsole device(null_in, out[1]);
    RecordingClock clock;
    Console console(device, clock);
    EXPECT_FALSE(device.is_terminal());
    console.clrscr();
    console._setcursortype(_NOCURSOR);
    console.highvideo();
    console.gotoxy(3, 3);
    console.printf("text\n");
    console.clreol();
    console.sound(1000);
  }
  close(out[1]);
  char buffer[64];
  ssize_t got = read(out[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got > 0 ? got : 0)), "text\n");
  close(out[0]);
  close(null_in);
}

// A terminal that cannot move the cursor gets what a pipe gets: the text
// alone, its line ends as the terminal wants them.
TEST(TerminalConsole, DumbTerminalGetsTextOnly) {
  ScopedEnvironment env;
  env.set("TERM", "dumb");
  Pty pty;
  {
    TerminalConsole device(pty.slave, pty.slave);
    RecordingClock clock;
    Console console(device, clock);
    EXPECT_FALSE(device.is_terminal());
    console.clrscr();
    console._setcursortype(_NOCURSOR);
    console.highvideo();
    console.gotoxy(3, 3);
    console.clreol();
    console.printf("text\n");
  }
  EXPECT_EQ(pty.read_until("text\r\n"), "text\r\n");
}

TEST(TerminalConsole, InputAtEndOfFileOrFromAPipe) {
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    TerminalConsole device(null_in, null_in);
    EXPECT_TRUE(device.key_waiting());
    EXPECT_EQ(device.read_key(), 0x0D);
    EXPECT_FALSE(device.key_waiting());  // so a flushing loop ends
    EXPECT_TRUE(device.key_waiting());
  }
  close(null_in);

  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(write(keys[1], "ab\n", 3), 3);
  close(keys[1]);
  TerminalConsole device(keys[0], keys[0]);
  std::vector<int> codes;
  while (device.key_waiting() && codes.size() < 5) codes.push_back(device.read_key());
  EXPECT_EQ(codes, (std::vector<int>{'a', 'b', 0x0D, 0x0D}));
  close(keys[0]);
}

TEST(TerminalConsole, ATerminalThatHangsUpEndsTheKeys) {
  // The terminal closes under the program (its master side goes, as when
  // a terminal window or an ssh connection does): a loop that flushes keys
  // ends, even with the interrupt of that hang-up pending (getch() then
  // reads nothing), and the console tells a hang-up from input that ended.
  for (bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "with an interrupt pending" : "alone");
    Pty pty;
    TerminalConsole device(pty.slave, pty.slave);
    EXPECT_FALSE(device.key_waiting());
    close(pty.master);
    pty.master = -1;
    if (interrupted) set_interrupt(SIGHUP);
    int keys = 0;
    while (device.key_waiting() && keys < 100) {
      device.read_key();
      ++keys;
    }
    EXPECT_LT(keys, 100);
    if (interrupted) {
      EXPECT_EQ(take_interrupt(), SIGHUP);
      device.key_waiting();  // the end is read now
    }
    EXPECT_TRUE(device.keys_ended());
    EXPECT_TRUE(device.hung_up());
  }

  // Input that merely ends is no hang-up.
  int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  TerminalConsole device(null_in, null_in);
  device.key_waiting();
  EXPECT_TRUE(device.keys_ended());
  EXPECT_FALSE(device.hung_up());
  close(null_in);
}

// Runs tests/platform/backends/console_child.cc with the pty as its terminal.
pid_t start_child(const Pty& pty, const char* mode) {
  pid_t child = fork();
  if (child == 0) {
    dup2(pty.slave, 0);
    dup2(pty.slave, 1);
    execl(GM_CONSOLE_CHILD, GM_CONSOLE_CHILD, mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// The child's exit status (1000 + n when signal n killed it). While it
// runs, `resend` is sent again every 200 ms (0: nothing); past the deadline
// it is killed and the test fails.
int wait_status(pid_t child, int resend = 0) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  auto next_send = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the child did not end";
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    if (resend != 0 && std::chrono::steady_clock::now() > next_send) {
      kill(child, resend);
      next_send += std::chrono::milliseconds(200);
    }
    usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(TerminalRestore, InterruptsEndTheRunWithTheTerminalAsFound) {
  const struct {
    const char* mode;
    int signal_number;
    int signals_sent;
    int status;
  } cases[] = {
      {"wait", SIGINT, 1, 130},  {"wait", SIGTERM, 1, 143}, {"wait", SIGHUP, 1, 129},
      {"stuck", SIGINT, 2, 130},  // the second interrupt is the safety net
      {"exit", 0, 0, 3},          // exit() from deep inside the program
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " signal " << c.signal_number);
    Pty pty;
    const termios before = pty.modes();
    pid_t child = start_child(pty, c.mode);
    ASSERT_NE(pty.read_until("ready").find("ready"), std::string::npos);
    if (c.signals_sent > 0) {
      EXPECT_EQ(pty.modes().c_lflag & kKeyboardFlags, static_cast<tcflag_t>(ISIG));
      pty.type("x");  // typed during the run and never read
      // The key must reach the line discipline while the run's modes are
      // in force: one that arrived after the restore to line mode would be
      // half a line, which no read returns.
      ASSERT_TRUE(pty.wait_for_pending_input(1));
      kill(child, c.signal_number);
    }
    // A stuck program gets the interrupt again until the safety net ends it.
    EXPECT_EQ(wait_status(child, c.signals_sent > 1 ? c.signal_number : 0), c.status);
    EXPECT_EQ(pty.modes().c_lflag, before.c_lflag);
    std::string screen = pty.read_until("\x1b[?25h");
    EXPECT_NE(screen.find("ready\r\n\x1b[0m\x1b[?25h"), std::string::npos) << screen;
    if (c.signals_sent > 0) {
      EXPECT_EQ(pty.unread_keys(), "x");
    }
  }
}

TEST(TerminalInTmux, BoxAndCursorAsAPersonSeesThem) {
  const struct {
    const char* locale;
    const char* box;
  } cases[] = {
      {"C.UTF-8", "    ╔══╗ ║║ ╚══╝"},
      {"C", "    +==+ || +==+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    TmuxSession session(std::string(GM_CONSOLE_CHILD) + " screen", {{"LC_ALL", c.locale}});
    ASSERT_TRUE(session.wait_for_text("Press any key"));
    EXPECT_EQ(session.row(2), c.box);
    EXPECT_FALSE(session.cursor_visible());
    session.send_keys("x");
    ASSERT_EQ(session.wait_for_exit(), 0);
    EXPECT_EQ(session.row(4), "Press any key to continue.....");
    EXPECT_EQ(session.row(5), "done");
    EXPECT_TRUE(session.cursor_visible());
  }
}

// A program that hid the cursor and ends through exit() from deep inside,
// past every screen routine of its own: the person gets the cursor back.
TEST(TerminalInTmux, CursorComesBackAtAnExitFromDeepInside) {
  TmuxSession session(std::string(GM_CONSOLE_CHILD) + " exit; echo \"after $?\"");
  ASSERT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(session.capture(), "ready\nafter 3");
  EXPECT_TRUE(session.cursor_visible());
}

TEST(TerminalInTmux, FunctionAndCursorKeysArriveAsPcCodes) {
  TmuxSession session(std::string(GM_CONSOLE_CHILD) + " keys");
  ASSERT_TRUE(session.wait_for_text("ready"));
  session.send_key("F1");
  session.send_key("Up");
  session.send_key("Enter");
  session.send_key("Escape");
  session.send_keys("q");
  ASSERT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(session.capture(), "ready\n00\n3B\nE0\n48\n0D\n1B\n71");
}

}  // namespace
}  // namespace gm
