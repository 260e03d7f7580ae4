/*
 * Accepts loopback connections on a background thread, reads one HTTP request from each, stores it
 * and sends back what the answer callback returns. Connections are served one after another, so a
 * slow client or callback holds up those queued behind it. The server's thread and the callers of
 * requests() share the stored list under a mutex, while the callback runs on the server's thread
 * outside that lock. forward_to() takes the client's side, over the same Stream wrapper, always in
 * plain TCP.
 */
#include "tests/support/scripted_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace gm {
namespace {

std::string lower(std::string text) {
  // Goes through unsigned char because tolower is undefined for negative values other than EOF,
  // which a signed char may hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One connection's bytes, over TCP or TLS.
struct Stream {
  // Borrowed, like `ssl`: whoever builds the Stream closes the descriptor and frees the SSL
  // object. A null `ssl` means plain TCP.
  int fd;
  SSL* ssl = nullptr;
  long read(char* into, int size) {
    return ssl ? SSL_read(ssl, into, size) : ::read(fd, into, static_cast<std::size_t>(size));
  }
  bool write(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // One call may take only part of the bytes, so the loop resumes after those already sent.
      long n = ssl ? SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                   : ::write(fd, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
};

// A request read whole: its head, then Content-Length bytes of body.
std::optional<HttpRequest> read_request(Stream& stream) {
  std::string data;
  char buffer[65536];
  std::size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    long n = stream.read(buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  HttpRequest request;
  // Keeps the CRLF of the last header but not the blank line, so header() finds a line end after
  // every value and forward_to() adds one CRLF to close the head.
  request.head = data.substr(0, head_end + 2);
  std::size_t space = request.head.find(' ');
  request.method = request.head.substr(0, space);
  // For "GET /ping HTTP/1.1" the spaces are at 3 and 9, so 9 - 3 - 1 = 5 characters from position
  // 4 give "/ping".
  request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
  // Without the header this parses "" to 0, and no body is waited for.
  std::size_t length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
  // The reads that completed the head may already have brought the start of the body.
  request.body = data.substr(head_end + 4);
  while (request.body.size() < length) {
    long n = stream.read(buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    request.body.append(buffer, static_cast<std::size_t>(n));
  }
  return request;
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
  // The leading CRLF ties the name to the start of a line, so "Length" does not match inside
  // "Content-Length".
  std::string wanted = "\r\n" + lower(name) + ":";
  std::string lowered = lower(head);
  std::size_t at = lowered.find(wanted);
  if (at == std::string::npos) return "";
  std::size_t from = at + wanted.size();
  std::size_t end = head.find("\r\n", from);
  std::string value = head.substr(from, end - from);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

ScriptedHttpServer::ScriptedHttpServer(HttpAnswer answer, TlsFiles tls)
    : answer_(std::move(answer)), tls_(std::move(tls)) {
  // A client that hangs up (one refusing the certificate) must not end the
  // test program with SIGPIPE when the server writes to it.
  signal(SIGPIPE, SIG_IGN);
  if (!tls_.certificate.empty()) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(context, tls_.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls_.key.c_str(), SSL_FILETYPE_PEM) != 1)
      std::abort();  // the test's own files: a broken fixture
    tls_context_ = context;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which lets the kernel pick a free one; getsockname then reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    std::abort();
  port_ = ntohs(address.sin_port);
  // Started last, since serve() uses the listener and the TLS context at once.
  thread_ = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  stopping_ = true;
  // The thread must end before the listener and context it uses are released. A connection in
  // progress is finished first.
  thread_.join();
  close(listener_);
  if (tls_context_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::vector<HttpRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stopping_ when no client connects.
    if (poll(&waiting, 1, 50) <= 0) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    serve_one(connection);
    close(connection);
  }
}

void ScriptedHttpServer::serve_one(int connection) {
  Stream stream{connection};
  if (tls_context_) {
    stream.ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
    SSL_set_fd(stream.ssl, connection);
    if (SSL_accept(stream.ssl) != 1) {  // the client refused the certificate
      std::lock_guard lock(mutex_);
      requests_.push_back({
          "(handshake refused)",
          "",
          "",
          "",
      });
      SSL_free(stream.ssl);
      return;
    }
  }
  if (std::optional<HttpRequest> request = read_request(stream)) {
    {
      // Stored before the answer goes out, so a client holding its response already finds its
      // request in requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(*request);
    }
    if (std::optional<std::string> response = answer_(*request)) stream.write(*response);
  }
  if (stream.ssl) {
    SSL_shutdown(stream.ssl);
    SSL_free(stream.ssl);
  }
}

std::string http_response(int status, const std::string& reason, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string forward_to(int port, const HttpRequest& request) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Asked to close after its answer, the server ends the response there.
    std::string head = request.head;
    // Goes in right after the request line, ahead of the original headers.
    head.insert(head.find("\r\n") + 2, "Connection: close\r\n");
    Stream stream{fd};
    if (stream.write(head + "\r\n" + request.body)) {
      char buffer[65536];
      long n;
      while ((n = stream.read(buffer, sizeof buffer)) > 0)
        response.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  // Covers a failed connection, a failed write and a close without any reply.
  return response.empty() ? http_response(502, "Bad Gateway") : response;
}

}  // namespace gm
