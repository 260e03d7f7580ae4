#include "gmsim/server_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/backends/kernel_wait_posix.h"
#include "platform/interrupts.h"

namespace gm::gmsim {
namespace {

using Clock = std::chrono::steady_clock;

// While no client has the slave open, the master reports a hang-up at
// every poll; the loop looks again this often.
constexpr auto kHangUpRecheck = std::chrono::milliseconds(20);

struct Speed {
  int baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                             {150, B150},      {200, B200},     {300, B300},     {600, B600},
                             {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                             {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                             {115200, B115200}};

speed_t speed_code(int baud) {
  speed_t best = B9600;
  int best_gap = -1;
  for (const Speed& s : kSpeeds) {
    int gap = std::abs(s.baud - baud);
    if (best_gap < 0 || gap < best_gap) best = s.code, best_gap = gap;
  }
  return best;
}

void make_raw(termios& t, const LineFormat& f) {
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[std::clamp(f.data_bits, 5, 8) - 5] | CREAD | CLOCAL;
  if (f.parity != Parity::kNone) t.c_cflag |= PARENB | (f.parity == Parity::kOdd ? PARODD : 0);
  if (f.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, speed_code(f.baud));
  cfsetospeed(&t, speed_code(f.baud));
}

using std::chrono::nanoseconds;

// How long to sleep: until `due` to the nanosecond (a paced character goes
// out on time, not at the next whole millisecond), at most `cap`; no due
// time and no cap (negative) is no limit.
nanoseconds wait_time(std::optional<meter::TimePoint> due, nanoseconds cap) {
  if (!due) return cap;
  nanoseconds left = std::max(nanoseconds(0), *due - Clock::now());
  return cap.count() >= 0 ? std::min(left, cap) : left;
}

int do_poll(pollfd* fds, nfds_t n, nanoseconds timeout) {
  timespec ts{static_cast<std::time_t>(timeout.count() / 1'000'000'000),
              static_cast<long>(timeout.count() % 1'000'000'000)};
  // Interrupt signals are let through only while asleep, so one wakes us.
  return ppoll(fds, n, timeout.count() < 0 ? nullptr : &ts, interrupt_wait_mask());
}

}  // namespace

std::optional<OsError> open_pseudo_terminal(ServerLine* line) {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OsError{"create a pseudo-terminal", errno, {}};
  if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
    OsError error{"unlock the pseudo-terminal", errno, {}};
    close(fd);
    return error;
  }
  const char* slave = ptsname(fd);
  if (slave == nullptr) {
    OsError error{"name the pseudo-terminal", errno, {}};
    close(fd);
    return error;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The master shares the slave's modes: start it raw so that a client
  // that sets nothing still sees the meter's bytes unchanged.
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    make_raw(t, LineFormat{});
    tcsetattr(fd, TCSANOW, &t);
  }
  line->fd = fd;
  line->path = slave;
  line->pseudo_terminal = true;
  return std::nullopt;
}

std::optional<OsError> open_serial_device(const std::string& path, const LineFormat& format,
                                          ServerLine* line) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OsError{"open " + path, errno, {}};
  // flock keeps out other programs that lock; TIOCEXCL also those that do not.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    OsError error{"take " + path + " for exclusive use", errno, {}};
    close(fd);
    return error;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    OsError error{"set up " + path + " (not a serial device?)", errno, {}};
    close(fd);
    return error;
  }
  make_raw(t, format);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    OsError error{"set the line format of " + path, errno, {}};
    close(fd);
    return error;
  }
  tcflush(fd, TCIOFLUSH);
  line->fd = fd;
  line->path = path;
  line->pseudo_terminal = false;
  return std::nullopt;
}

std::optional<OsError> make_link(const std::string& link, const std::string& target) {
  std::string temporary = link + ".gmsim-" + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0) {
    return OsError{"create the link " + link, errno, {}};
  }
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    OsError error{"create the link " + link, errno, {}};
    unlink(temporary.c_str());
    return error;
  }
  return std::nullopt;
}

std::optional<LineFormat> terminal_format(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return std::nullopt;
  LineFormat f;
  speed_t code = cfgetospeed(&t);
  for (const Speed& s : kSpeeds) {
    if (s.code == code) f.baud = s.baud;
  }
  switch (t.c_cflag & CSIZE) {
    case CS5:
      f.data_bits = 5;
      break;
    case CS6:
      f.data_bits = 6;
      break;
    case CS7:
      f.data_bits = 7;
      break;
    default:
      f.data_bits = 8;
      break;
  }
  if (t.c_cflag & PARENB) f.parity = (t.c_cflag & PARODD) ? Parity::kOdd : Parity::kEven;
  f.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return f;
}

ServeOutcome serve(const ServerLine& line, MeterFront& front) {
  // Timed wake-ups exactly when a paced character falls due, not up to the
  // kernel's default 50 us later: at 9600 baud that is 5 % of a character.
  prctl(PR_SET_TIMERSLACK, 1UL);
  std::string pending;  // reply bytes the line has not taken yet
  bool hung_up = false;
  char buffer[4096];
  for (;;) {
    if (int sig = pending_interrupt()) return {sig, std::nullopt};
    if (line.pseudo_terminal && !hung_up) {
      if (auto format = terminal_format(line.fd)) front.client_format(*format);
    }
    if (!hung_up) front.to_client(pending);
    while (!pending.empty() && !hung_up) {
      ssize_t n = write(line.fd, pending.data(), pending.size());
      if (n > 0) {
        pending.erase(0, static_cast<std::size_t>(n));
      } else {
        break;  // full (EAGAIN) or hung up: the poll below tells which
      }
    }
    pollfd fd{line.fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (hung_up) {
      // Sleep a little, then see whether a client has opened the slave.
      if (do_poll(nullptr, 0, kHangUpRecheck) < 0 && errno != EINTR) {
        return {0, OsError{"wait on " + line.path, errno, {}}};
      }
      fd.events = POLLIN;
      if (do_poll(&fd, 1, nanoseconds(0)) >= 0 && !(fd.revents & POLLHUP)) hung_up = false;
      continue;
    }
    // Never an endless wait: an interrupt that lands between the check at
    // the top and the wait below is seen at the next wake-up.
    const nanoseconds cap =
        pending.empty() ? std::chrono::milliseconds(250) : std::chrono::milliseconds(100);
    int ready = do_poll(&fd, 1, wait_time(front.next_due(), cap));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {0, OsError{"wait on " + line.path, errno, {}}};
    }
    if (fd.revents & POLLIN) {
      ssize_t n = read(line.fd, buffer, sizeof buffer);
      if (n > 0) {
        front.from_client(std::string_view(buffer, static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EAGAIN) continue;
      if (!line.pseudo_terminal) {
        return {0, OsError{"read " + line.path, n == 0 ? EIO : errno, {}}};
      }
    }
    if (fd.revents & (POLLHUP | POLLERR)) {
      if (!line.pseudo_terminal) return {0, OsError{"read " + line.path, EIO, {}}};
      // The client closed the slave (EIO on the master): keep serving
      // for the next one.
      hung_up = true;
      pending.clear();
      front.client_gone();
    }
  }
}

}  // namespace gm::gmsim
