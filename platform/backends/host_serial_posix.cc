#include "platform/backends/host_serial_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "platform/com_port_names.h"
#include "platform/backends/device_holder.h"
#include "platform/backends/kernel_wait_posix.h"
#include "platform/parmrk_decoder.h"
#include "platform/send_queue.h"

namespace gm {
namespace {

// One read takes up to this much of what the host has ready.
constexpr std::size_t kReadChunk = 512;

struct Speed {
  int baud;
  speed_t code;
};
constexpr std::array<Speed, 30> kSpeeds = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

speed_t nearest_speed(int baud) {
  const Speed* best = &kSpeeds[0];
  for (const Speed& s : kSpeeds) {
    if (std::abs(s.baud - baud) < std::abs(best->baud - baud)) best = &s;
  }
  return best->code;
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

class HostSerialLine final : public SerialLine {
 public:
  HostSerialLine(int fd, std::string path, int com_index)
      : fd_(fd), path_(std::move(path)), com_(com_name(com_index)) {}

  ~HostSerialLine() override {
    flush_unsent();  // what the program sent last still goes out
    ioctl(fd_, TIOCNXCL);
    close(fd_);  // also releases the flock()
  }

  // Raw mode at 9600 8N1; an errno on failure, else 0.
  int configure() {
    if (tcgetattr(fd_, &termios_) != 0) return errno;
    cfmakeraw(&termios_);
    termios_.c_cflag |= CLOCAL | CREAD;
    termios_.c_cflag &= ~CRTSCTS;
    termios_.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | ISTRIP | IGNBRK | BRKINT);
    termios_.c_iflag |= INPCK | PARMRK;
    // VMIN 1 with O_NONBLOCK makes "nothing there" EAGAIN, so that a read
    // of 0 bytes can only mean the device hung up.
    termios_.c_cc[VMIN] = 1;
    termios_.c_cc[VTIME] = 0;
    apply_format(LineFormat{});
    if (tcsetattr(fd_, TCSANOW, &termios_) != 0) return errno;
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) == 0) {
      have_counts_ = true;
      overruns_ = overrun_total(counts);
    }
    return 0;
  }

  void set_format(const LineFormat& format) override {
    if (lost_) return;
    apply_format(format);
    // A format the driver refuses leaves the old one in force; only a
    // device that has gone is worth reporting.
    if (tcsetattr(fd_, TCSANOW, &termios_) != 0 && is_gone(errno)) lose("set up", errno);
  }

  std::optional<ReceivedChar> receive() override {
    if (ready_.empty() && !lost_) fill();
    return receive_buffered();
  }

  std::optional<ReceivedChar> receive_buffered() override {
    if (ready_.empty()) return std::nullopt;
    ReceivedChar c = ready_.front();
    ready_.pop_front();
    return c;
  }

  void wait_for_input(std::chrono::nanoseconds timeout) override {
    if (!ready_.empty()) return;
    flush_unsent();  // a program that waits for a reply has finished its command
    if (lost_) {
      wait_in_kernel(nullptr, 0, timeout);
      return;
    }
    // A full kernel queue wakes the wait too, to hand it the rest.
    pollfd p{fd_, static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT)), 0};
    if (wait_in_kernel(&p, 1, timeout) <= 0) return;
    if (p.revents & POLLNVAL) {
      lose("read", EBADF);
      return;
    }
    if (p.revents & POLLOUT) flush_unsent();
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    // The read decides: a hung-up device reads end of file or EIO, and the
    // data that came before the hang-up is still taken first.
    fill();
    if (ready_.empty() && (p.revents & (POLLHUP | POLLERR)) && !lost_) {
      // A hang-up that leaves the device readable but empty is not a loss
      // yet; sleep rather than come straight back (the caller counts the
      // time slept, so a whole timeout is no error).
      wait_in_kernel(nullptr, 0, timeout);
    }
  }

  // No system call unless the last write found the kernel's queue full:
  // a queue with room takes a command's few bytes at once.
  bool transmitter_empty() override {
    if (lost_) return true;
    if (write_blocked_ || unsent_.full()) flush_unsent();
    return !write_blocked_ && !unsent_.full();
  }

  void wait_for_transmitter(std::chrono::nanoseconds timeout) override {
    if (transmitter_empty()) return;
    pollfd p{fd_, POLLOUT, 0};
    if (wait_in_kernel(&p, 1, timeout) > 0) flush_unsent();
  }

  void send(std::uint8_t value) override {
    send_later(value);
    flush_unsent();
  }

  void send_later(std::uint8_t value) override {
    if (lost_) return;
    if (unsent_.hold(value)) flush_unsent();
  }

  void flush() override { flush_unsent(); }

  std::uint8_t modem_status() override {
    if (lost_ || !modem_lines_) return 0;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) {
      modem_lines_ = false;  // a pseudo-terminal has none; ask no more
      return 0;
    }
    std::uint8_t status = 0;
    if (bits & TIOCM_CTS) status |= kMsrCts;
    if (bits & TIOCM_DSR) status |= kMsrDsr;
    if (bits & TIOCM_RI) status |= kMsrRi;
    if (bits & TIOCM_CD) status |= kMsrDcd;
    return status;
  }

  std::optional<OsError> lost() const override { return lost_; }
  std::string name() const override { return path_; }

 private:
  static std::uint64_t overrun_total(const serial_icounter_struct& c) {
    return static_cast<std::uint64_t>(c.overrun) + static_cast<std::uint64_t>(c.buf_overrun);
  }

  static bool is_gone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

  void apply_format(const LineFormat& format) {
    cfsetispeed(&termios_, nearest_speed(format.baud));
    cfsetospeed(&termios_, nearest_speed(format.baud));
    termios_.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    static constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
    const int bits = format.data_bits < 5 ? 5 : (format.data_bits > 8 ? 8 : format.data_bits);
    termios_.c_cflag |= kSizes[bits - 5];
    if (format.parity != Parity::kNone) termios_.c_cflag |= PARENB;
    if (format.parity == Parity::kOdd) termios_.c_cflag |= PARODD;
    if (format.stop_bits == 2) termios_.c_cflag |= CSTOPB;
    marked_error_ = format.parity == Parity::kNone ? kLsrFraming : kLsrParity;
  }

  // One read of everything the host has ready (up to kReadChunk bytes).
  void fill() {
    flush_unsent();  // the bytes sent before come before what is read now
    std::uint8_t bytes[kReadChunk];
    const ssize_t n = read(fd_, bytes, sizeof bytes);
    if (n < 0) {
      // After a hang-up a terminal reads EIO or end of file, whichever the
      // reader meets first: both are the same loss, told the same way.
      if (errno == EIO) {
        lose_hung_up();
      } else if (!would_block(errno)) {
        lose("read", errno);
      }
      return;
    }
    if (n == 0) {
      lose_hung_up();
      return;
    }
    const std::size_t before = ready_.size();
    decoder_.decode(bytes, static_cast<std::size_t>(n), marked_error_, ready_);
    note_overruns();
    if (overrun_pending_ && ready_.size() > before) {
      ready_[before].errors |= kLsrOverrun;
      overrun_pending_ = false;
    }
  }

  void note_overruns() {
    if (!have_counts_) return;
    serial_icounter_struct counts{};
    if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return;
    const std::uint64_t total = overrun_total(counts);
    if (total != overruns_) overrun_pending_ = true;
    overruns_ = total;
  }

  // Writes what is held in one write() where the kernel takes it all.
  void flush_unsent() {
    write_blocked_ = false;
    while (!unsent_.empty() && !lost_) {
      const ssize_t n = write(fd_, unsent_.data(), unsent_.size());
      if (n > 0) {
        unsent_.taken(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EIO) {
        lose_hung_up();
      } else if (n < 0 && !would_block(errno)) {
        lose("write", errno);
      } else {
        // The kernel's queue is full: the transmitter reads busy until a
        // later write finds room.
        write_blocked_ = true;
        return;
      }
    }
  }

  void lose(const char* what, int error) {
    if (lost_) return;
    lost_ = OsError{std::string(what) + " " + path_ + " (" + com_ + ")", error, {}};
    drop_pending();
  }

  void lose_hung_up() {
    if (lost_) return;
    lost_ = OsError{"read " + path_ + " (" + com_ + ")", 0,
                    "the device hung up (unplugged, or its other end closed)"};
    drop_pending();
  }

  void drop_pending() {
    unsent_.clear();
    write_blocked_ = false;
  }

  int fd_;
  std::string path_;
  std::string com_;
  termios termios_{};
  std::uint8_t marked_error_ = kLsrFraming;
  ParmrkDecoder decoder_;
  std::deque<ReceivedChar> ready_;
  SendQueue unsent_;
  bool write_blocked_ = false;  // the last write found the kernel's queue full
  bool modem_lines_ = true;
  bool have_counts_ = false;
  bool overrun_pending_ = false;
  std::uint64_t overruns_ = 0;
  std::optional<OsError> lost_;
};

// A device in use is said in those words, with the holder where the OS
// tells it: "Device or resource busy" leaves a person guessing.
LineOpenResult open_failure(std::string context, int error, const std::string& path) {
  LineOpenResult result;
  result.error = OsError{std::move(context), error, {}};
  if (error == EBUSY) {
    std::string holder = device_holder(path);
    result.error->detail = holder.empty() ? "in use by another program" : "in use by " + holder;
  }
  return result;
}

}  // namespace

LineOpenResult open_host_serial(const std::string& path, int com_index) {
  std::string context = "open " + path + " (" + com_name(com_index) + ")";
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return open_failure(std::move(context), errno, path);
  // flock() as well as TIOCEXCL: root passes TIOCEXCL, and two copies run
  // as root must still not share one meter.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    close(fd);
    return open_failure(std::move(context), error, path);
  }
  if (!isatty(fd)) {
    close(fd);
    return open_failure(std::move(context), ENOTTY, path);
  }
  // Fails only on drivers without it; the flock() still holds then.
  ioctl(fd, TIOCEXCL);
  auto line = std::make_unique<HostSerialLine>(fd, path, com_index);
  if (const int error = line->configure(); error != 0) {
    return open_failure(std::move(context), error, path);  // the line's destructor closes fd
  }
  LineOpenResult result;
  result.line = std::move(line);
  return result;
}

}  // namespace gm
