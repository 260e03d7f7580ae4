/*
 * Runs an emulated "++" controller over a byte stream, either a pseudo-terminal or a TCP socket,
 * until an interrupt is pending. One emulation object is built per run; the pseudo-terminal or TCP
 * setup opens its descriptor, prints where to connect and leaves the work to one shared loop. That
 * loop feeds what it reads to the emulation, lets it do work that has come due, writes the joined
 * answer back and logs new complaints. TCP clients come one after another to the same emulation
 * and meter, so both are reset between them.
 */
#include "meter/prologix_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "meter/prologix_emulation.h"
#include "platform/interrupts.h"
#include "platform/kernel_wait.h"

namespace gm::meter {
namespace {

using std::chrono::steady_clock;

// How long a wait lasts when nothing is due: only a byte or a signal matters.
constexpr std::chrono::milliseconds kIdleWait{1000};

// Reads errno, so it must come straight after the failing call, before any cleanup can overwrite
// it. Returns 1 so that callers can pass it on as their own result.
int fail(std::FILE* log, const std::string& what) {
  std::fprintf(log, "gmsim: %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

// A non-blocking descriptor may take only part of the bytes: if 300 of 500 go out, `done` is 300
// and the next round offers the last 200.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The output buffer is full. Sleeping until there is room, at most 100 ms, keeps the retry
      // from spinning.
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the peer is gone; the read side notices
    done += static_cast<std::size_t>(n);
  }
}

std::chrono::nanoseconds wait_time(const PrologixEmulation& emulation) {
  std::optional<TimePoint> wakeup = emulation.next_wakeup();
  if (!wakeup) return kIdleWait;
  // A wakeup that has already passed would give a negative wait. One 5 ms ahead gives 5 ms, one 3
  // ms ago gives 0.
  return std::max<std::chrono::nanoseconds>(std::chrono::nanoseconds(0),
                                            *wakeup - steady_clock::now());
}

// `reported` is the caller's index of the first complaint not yet logged; it moves on with each
// line printed, so a later call prints only what is new.
void report_complaints(PrologixEmulation& emulation, std::size_t& reported, std::FILE* log) {
  for (; reported < emulation.complaints().size(); ++reported) {
    std::fprintf(log, "gmsim: \"++\" controller: %s\n", emulation.complaints()[reported].c_str());
  }
  std::fflush(log);
}

// Serves one connection (or the pseudo-terminal) on `fd` until the peer
// goes (returns true) or an interrupt (returns false).
bool serve_connection(int fd, PrologixEmulation& emulation, std::FILE* log, bool hangup_ends) {
  // The emulation keeps its complaints from one client to the next, so counting starts at the
  // present size and old ones are not logged again.
  std::size_t reported = emulation.complaints().size();
  char buffer[512];
  for (;;) {
    if (pending_interrupt()) return false;
    pollfd wait{fd, POLLIN, 0};
    int ready = wait_in_kernel(&wait, 1, wait_time(emulation));
    std::string answer;
    // Input is looked at before a hangup: a peer that sends its last bytes and closes can raise
    // both flags at once, and those bytes must still be handled.
    if (ready > 0 && (wait.revents & POLLIN)) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        answer = emulation.receive(std::string_view(buffer, static_cast<std::size_t>(n)),
                                   steady_clock::now());
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // A read of 0 is the end of the stream. EAGAIN and EINTR only mean nothing was read this
        // time, so they do not end the connection.
        if (hangup_ends) return true;
      }
    } else if (ready > 0 && (wait.revents & (POLLHUP | POLLERR)) && hangup_ends) {
      return true;
    }
    // Runs on every pass, also after a wait that timed out, because work can come due with no new
    // input. Its output goes behind the answer from receive().
    answer += emulation.poll(steady_clock::now());
    if (!answer.empty()) write_all(fd, answer);
    report_complaints(emulation, reported, log);
  }
}

int serve_pty(PrologixEmulation& emulation, const PrologixServeOptions& options, std::FILE* out,
              std::FILE* log) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    return fail(log, "cannot create a pseudo-terminal");
  }
  std::string path = ::ptsname(master);
  // Holding the slave open ourselves keeps the master from reporting a
  // hangup between clients, so the loop sleeps instead of spinning.
  int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return fail(log, "cannot open " + path);
  // Raw mode passes bytes through unchanged. With the terminal's default echo, the emulation's own
  // answers would come back to it as input.
  termios modes{};
  ::tcgetattr(slave, &modes);
  ::cfmakeraw(&modes);
  ::tcsetattr(slave, TCSANOW, &modes);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // symlink() fails when the name exists, so a link left from an earlier run is removed first.
  if (!options.link.empty()) {
    ::unlink(options.link.c_str());
    if (::symlink(path.c_str(), options.link.c_str()) != 0) {
      return fail(log, "cannot link " + options.link + " to " + path);
    }
  }
  // Printed only once raw mode and the link are in place, so a script can open either as soon as
  // it reads this line. The flush matters when `out` is a pipe, which stdio buffers.
  std::fprintf(out, "%s\n", path.c_str());
  std::fflush(out);
  serve_connection(master, emulation, log, false);
  if (!options.link.empty()) ::unlink(options.link.c_str());
  ::close(slave);
  ::close(master);
  return 0;
}

int serve_tcp(Gaussmeter& meter, PrologixEmulation& emulation, const PrologixServeOptions& options,
              std::FILE* out, std::FILE* log) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return fail(log, "cannot create a socket");
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(options.tcp_port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never the network
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    return fail(log, "cannot listen on 127.0.0.1 port " + std::to_string(options.tcp_port));
  }
  // With port 0 the kernel picks the port during bind(), so the real number has to be read back
  // before it is printed.
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::fprintf(out, "%d\n", ntohs(address.sin_port));
  std::fflush(out);
  for (;;) {
    pollfd wait{listener, POLLIN, 0};
    if (pending_interrupt()) break;
    // A timeout or a wait cut short goes back to the top, where the interrupt is checked.
    if (wait_in_kernel(&wait, 1, kIdleWait) <= 0) continue;
    // The client must be non-blocking, or a read or write could hold up the loop and its interrupt
    // check.
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    bool peer_left = serve_connection(client, emulation, log, true);
    ::close(client);
    emulation.reset_host();
    meter.reset_line();
    if (!peer_left) break;
  }
  ::close(listener);
  return 0;
}

}  // namespace

int serve_prologix(Gaussmeter& meter, const PrologixServeOptions& options, std::FILE* out,
                   std::FILE* log) {
  PrologixEmulation emulation(meter);
  if (options.tcp) return serve_tcp(meter, emulation, options, out, log);
  return serve_pty(emulation, options, out, log);
}

}  // namespace gm::meter
