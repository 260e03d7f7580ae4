/*
 * Puts the "++" emulation and the meter it drives behind one front, and serves a front over a
 * loopback TCP socket. serve_prologix_tcp() takes clients one after another; for each,
 * serve_connection() sleeps until bytes arrive or output falls due, feeds the front, and writes
 * out what it returns. The waits are bounded or follow the front's due time, and the loops check
 * for a pending interrupt between them, which is how the server stops.
 */
#include "gmsim/prologix_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "gmsim/prologix_emulation.h"
#include "platform/backends/kernel_wait_posix.h"
#include "platform/interrupts.h"

namespace gm::gmsim {
namespace {

using std::chrono::steady_clock;

// How long a wait lasts when nothing is due: only a byte or a signal matters.
constexpr std::chrono::milliseconds kIdleWait{1000};

class PrologixFront : public MeterFront {
 public:
  PrologixFront(meter::Gaussmeter meter, std::FILE* log, MonotonicClock& clock)
      : meter_(std::move(meter)), emulation_(meter_, clock), log_(log) {}
  void from_client(std::string_view bytes) override {
    emulation_.from_client(bytes);
    report();
  }
  void to_client(std::string& out) override {
    emulation_.to_client(out);
    report();
  }
  std::optional<meter::TimePoint> next_due() override { return emulation_.next_due(); }
  void client_gone() override {
    emulation_.client_gone();
    // The emulation's reset leaves the meter alone, so its line is reset here as well.
    meter_.reset_line();
  }

 private:
  void report() {
    // reported_ counts the complaints already logged. The emulation only appends to its list, so
    // each one is printed once.
    for (; reported_ < emulation_.complaints().size(); ++reported_) {
      std::fprintf(log_, "gmsim: \"++\" controller: %s\n",
                   emulation_.complaints()[reported_].c_str());
    }
    std::fflush(log_);
  }
  // Must be declared before emulation_, which keeps a reference to it: members are built in this
  // order and destroyed in reverse. A copy of this object would have its emulation still bound to
  // the first one's meter.
  meter::Gaussmeter meter_;
  PrologixEmulation emulation_;
  std::FILE* log_;
  std::size_t reported_ = 0;
};

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send() may take only part of the bytes, so `done` marks where to go on. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // A client that sends but never reads keeps its socket full: only
      // an interrupt ends the wait for room.
      if (pending_interrupt()) return;
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the peer is gone; the read side notices
    done += static_cast<std::size_t>(n);
  }
}

std::chrono::nanoseconds wait_time(MeterFront& front) {
  std::optional<meter::TimePoint> due = front.next_due();
  if (!due) return kIdleWait;
  // A due time already past gives 0, not a negative wait.
  return std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0),
                                            *due - steady_clock::now());
}

// Serves one connection until the peer goes (true) or an interrupt (false).
bool serve_connection(int fd, MeterFront& front) {
  char buffer[512];
  for (;;) {
    if (pending_interrupt()) return false;
    pollfd wait{fd, POLLIN, 0};
    int ready = wait_in_kernel(&wait, 1, wait_time(front));
    if (ready > 0) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        front.from_client(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Zero bytes means the peer closed its side; EAGAIN and EINTR only mean nothing was read
        // this time.
        return true;
      }
    }
    std::string answer;
    // Done every round, also when the wait ran out with nothing received: that is how paced reply
    // bytes and read time-outs move on.
    front.to_client(answer);
    if (!answer.empty()) write_all(fd, answer);
  }
}

}  // namespace

std::unique_ptr<MeterFront> make_prologix_front(meter::Gaussmeter meter, std::FILE* log,
                                                MonotonicClock& clock) {
  return std::make_unique<PrologixFront>(std::move(meter), log, clock);
}

int serve_prologix_tcp(MeterFront& front, int port, bool number_alone, std::FILE* out,
                       std::FILE* log) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // Lets a restarted server bind the same port while old connections linger in TIME_WAIT.
  if (listener >= 0) ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never the network
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    std::fprintf(log, "gmsim: cannot listen on 127.0.0.1 port %d: %s; choose another --tcp port\n",
                 port, std::strerror(errno));
    return 74;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::fprintf(out, number_alone ? "%d\n" : "port %d\n", ntohs(address.sin_port));
  // Flushed at once, or a script reading through a pipe would wait for the port while the line sat
  // in the buffer.
  std::fflush(out);
  for (;;) {
    if (pending_interrupt()) break;
    pollfd wait{listener, POLLIN, 0};
    if (wait_in_kernel(&wait, 1, kIdleWait) <= 0) continue;
    // write_all() relies on the socket being non-blocking: a full one must return EAGAIN for
    // interrupts to be noticed.
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    bool peer_left = serve_connection(client, front);
    ::close(client);
    // Called before the next accept, so the next client gets no half line or unread reply from
    // this one.
    front.client_gone();
    if (!peer_left) break;
  }
  ::close(listener);
  return 0;
}

}  // namespace gm::gmsim
