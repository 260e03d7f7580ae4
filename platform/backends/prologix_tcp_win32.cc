// The "++" controller's TCP stream over Winsock. The socket reports its
// events (data, close, room to send) through one event object, so waits
// sleep on it and on the interrupt event together.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>

#include <cerrno>

#include "platform/backends/kernel_wait_win32.h"
#include "platform/prologix_tcp.h"

namespace gm {
namespace {

// The nearest errno to a Winsock error, for the advice; the words come
// from Windows.
int errno_for(int error) {
  switch (error) {
    case WSAECONNREFUSED:
      return ECONNREFUSED;
    case WSAETIMEDOUT:
      return ETIMEDOUT;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return EHOSTUNREACH;
    case WSAECONNRESET:
      return ECONNRESET;
    default:
      return EIO;
  }
}

OsError socket_error(std::string context, int error) {
  return {std::move(context), errno_for(error), windows_error_text(static_cast<DWORD>(error))};
}

bool winsock_ready(int* error) {
  static const int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  *error = started;
  return started == 0;
}

class TcpLine : public SerialLine {
 public:
  TcpLine(SOCKET socket, HANDLE events, std::string name)
      : socket_(socket), events_(events), name_(std::move(name)) {}
  ~TcpLine() override {
    closesocket(socket_);
    CloseHandle(events_);
  }

  void set_format(const LineFormat&) override {}

  std::optional<ReceivedChar> receive() override {
    if (next_ == filled_) fill();
    if (next_ == filled_) return std::nullopt;
    return ReceivedChar{buffer_[next_++], 0};
  }

  void wait_for_input(std::chrono::nanoseconds timeout) override {
    if (next_ < filled_) return;
    if (lost_) {
      wait_in_kernel(nullptr, 0, timeout);
      return;
    }
    // Taking the events resets the event object. Data that came since the
    // last recv() must be read now: no new notice comes until it is.
    WSANETWORKEVENTS happened{};
    WSAEnumNetworkEvents(socket_, events_, &happened);
    if ((happened.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0) return;
    if (wait_in_kernel(&events_, 1, timeout) == 0) {
      WSAEnumNetworkEvents(socket_, events_, &happened);
    }
  }

  bool transmitter_empty() override {
    if (lost_) return true;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket_, &writable);
    timeval now{0, 0};
    return select(0, nullptr, &writable, nullptr, &now) > 0;
  }

  void wait_for_transmitter(std::chrono::nanoseconds timeout) override {
    if (transmitter_empty()) return;
    wait_in_kernel(&events_, 1, timeout);
  }

  void send(std::uint8_t value) override {
    if (lost_) return;
    const char byte = static_cast<char>(value);
    if (::send(socket_, &byte, 1, 0) == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK && error != WSAEINTR) {
        lost_ = socket_error("connection to " + name_, error);
      }
    }
  }

  std::optional<OsError> lost() const override { return lost_; }
  std::string name() const override { return name_; }

 private:
  void fill() {
    next_ = filled_ = 0;
    if (lost_) return;
    // Everything the host has ready in one read.
    const int n = recv(socket_, reinterpret_cast<char*>(buffer_), sizeof buffer_, 0);
    if (n > 0) {
      filled_ = static_cast<std::size_t>(n);
    } else if (n == 0) {
      lost_ = OsError{"read from " + name_, 0, "the controller closed the connection"};
    } else if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK && error != WSAEINTR) {
      lost_ = socket_error("connection to " + name_, error);
    }
  }

  SOCKET socket_;
  HANDLE events_;
  std::string name_;
  std::uint8_t buffer_[512];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::optional<OsError> lost_;
};

// A connect that gives up at `timeout` or on an interrupt. The socket is
// non-blocking from here on, its events going to `events`.
SOCKET connect_within(const addrinfo& address, HANDLE events, std::chrono::milliseconds timeout,
                      int* error) {
  SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) {
    *error = WSAGetLastError();
    return INVALID_SOCKET;
  }
  WSAEventSelect(s, events, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE);
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == SOCKET_ERROR) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
      *error = WSAGetLastError();
      closesocket(s);
      return INVALID_SOCKET;
    }
    const int woke = wait_in_kernel(&events, 1, timeout);
    WSANETWORKEVENTS happened{};
    WSAEnumNetworkEvents(s, events, &happened);
    if (woke != 0 || (happened.lNetworkEvents & FD_CONNECT) == 0 ||
        happened.iErrorCode[FD_CONNECT_BIT] != 0) {
      *error = woke == kWaitTimedOut                      ? WSAETIMEDOUT
               : woke != 0                                ? WSAEINTR
               : happened.iErrorCode[FD_CONNECT_BIT] != 0 ? happened.iErrorCode[FD_CONNECT_BIT]
                                                          : WSAETIMEDOUT;
      closesocket(s);
      return INVALID_SOCKET;
    }
  }
  BOOL one = TRUE;
  // Each "++" command is a short line the adapter should see at once.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return s;
}

}  // namespace

LineOpenResult open_prologix_tcp(const std::string& host, const std::string& port,
                                 std::chrono::milliseconds timeout) {
  std::string context = "connect to " + host + " port " + port;
  LineOpenResult result;
  int error = 0;
  if (!winsock_ready(&error)) {
    result.error = socket_error(context, error);
    return result;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    result.error = OsError{context, 0, windows_error_text(static_cast<DWORD>(status))};
    return result;
  }
  HANDLE events = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SOCKET s = INVALID_SOCKET;
  for (addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) {
    s = connect_within(*a, events, timeout, &error);
  }
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) {
    CloseHandle(events);
    result.error = socket_error(context, error);
    return result;
  }
  result.line = std::make_unique<TcpLine>(s, events, "tcp:" + host + ":" + port);
  return result;
}

}  // namespace gm
