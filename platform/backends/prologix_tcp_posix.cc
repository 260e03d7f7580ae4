/*
 * Makes a TCP connection to a host and port and presents it as a SerialLine, so that callers read
 * and write bytes as on a serial port. Opening resolves the name and tries the addresses found in
 * turn; the first socket that connects passes to the line, which closes it when destroyed.
 * Received bytes go through a small buffer, while sent bytes go straight to the socket. The first
 * hard error or a close by the peer marks the line lost for good.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/backends/kernel_wait_posix.h"
#include "platform/prologix_tcp.h"

namespace gm {
namespace {

class TcpLine : public SerialLine {
 public:
  TcpLine(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~TcpLine() override { ::close(fd_); }

  void set_format(const LineFormat&) override {}

  std::optional<ReceivedChar> receive() override {
    // Refill only once the buffer is drained: fill() resets both indexes, so bytes not yet handed
    // out would be dropped.
    if (next_ == filled_) fill();
    if (next_ == filled_) return std::nullopt;
    return ReceivedChar{buffer_[next_++], 0};
  }

  void wait_for_input(std::chrono::nanoseconds timeout) override {
    if (next_ < filled_) return;
    pollfd fd{fd_, POLLIN, 0};
    // A closed connection polls as readable at once, so a lost line sleeps on no descriptor;
    // otherwise a caller's wait loop would spin.
    if (lost_) {
      wait_in_kernel(nullptr, 0, timeout);
      return;
    }
    wait_in_kernel(&fd, 1, timeout);
  }

  bool transmitter_empty() override {
    if (lost_) return true;
    pollfd fd{fd_, POLLOUT, 0};
    return ::poll(&fd, 1, 0) > 0;
  }

  void wait_for_transmitter(std::chrono::nanoseconds timeout) override {
    if (lost_) return;
    pollfd fd{fd_, POLLOUT, 0};
    wait_in_kernel(&fd, 1, timeout);
  }

  void send(std::uint8_t value) override {
    if (lost_) return;
    // With MSG_NOSIGNAL a connection the peer has closed gives EPIPE, which marks the line lost,
    // instead of a SIGPIPE that could end the process.
    ssize_t n = ::send(fd_, &value, 1, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lose(errno);
  }

  std::optional<OsError> lost() const override { return lost_; }
  std::string name() const override { return name_; }

 private:
  void fill() {
    next_ = filled_ = 0;
    if (lost_) return;
    // Everything the host has ready in one read.
    ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (n > 0) {
      // If recv() brings 5 bytes, five receive() calls hand them out and the sixth reads the
      // socket again.
      filled_ = static_cast<std::size_t>(n);
    } else if (n == 0) {
      lost_ = OsError{"read from " + name_, 0, "the controller closed the connection"};
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      lose(errno);
    }
  }
  void lose(int error_number) { lost_ = OsError{"connection to " + name_, error_number, {}}; }

  int fd_;
  std::string name_;
  std::uint8_t buffer_[512];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::optional<OsError> lost_;
};

// A non-blocking connect that gives up at `timeout` or on an interrupt.
int connect_within(const addrinfo& address, std::chrono::milliseconds timeout, int* error) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  if (::connect(fd, address.ai_addr, address.ai_addrlen) < 0) {
    // EINPROGRESS means the connect goes on in the background. The socket turns writable when it
    // succeeds or fails, so SO_ERROR must tell which.
    if (errno != EINPROGRESS) {
      *error = errno;
      ::close(fd);
      return -1;
    }
    pollfd wait{fd, POLLOUT, 0};
    int ready = wait_in_kernel(&wait, 1, timeout);
    int so_error = 0;
    socklen_t length = sizeof so_error;
    if (ready <= 0) {
      *error = ready == 0 ? ETIMEDOUT : errno;
      ::close(fd);
      return -1;
    }
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &length);
    if (so_error != 0) {
      *error = so_error;
      ::close(fd);
      return -1;
    }
  }
  int one = 1;
  // Each "++" command is a short line the adapter should see at once.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

LineOpenResult open_prologix_tcp(const std::string& host, const std::string& port,
                                 std::chrono::milliseconds timeout) {
  std::string context = "connect to " + host + " port " + port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  LineOpenResult result;
  if (status != 0) {
    // getaddrinfo() has its own error codes, not errno values, so the number stays 0 and the text
    // carries the reason.
    result.error = OsError{context, 0, gai_strerror(status)};
    return result;
  }
  int error = 0;
  int fd = -1;
  // The timeout holds for each address: two silent ones at 3 s each take 6 s. If none connects,
  // the last address's error is reported.
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = connect_within(*a, timeout, &error);
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    result.error = OsError{context, error, {}};
    return result;
  }
  result.line = std::make_unique<TcpLine>(fd, "tcp:" + host + ":" + port);
  return result;
}

}  // namespace gm
