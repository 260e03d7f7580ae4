// An HTTP server of a test's own on a free loopback port, over TCP or
// TLS: each connection carries one request, which `answer` turns into the
// bytes sent back (a whole HTTP response), or into nothing, for a server
// that took the request and closed without a word (a lost answer). Every
// request is kept, for the test to see what came.
//
//   ScriptedHttpServer fake([](const HttpRequest&) { return no_content(); });
//   ... fake.port() ... fake.requests()
//
// forward_to() makes an answer that passes the request to another server
// (influxd) and gives back its response: a proxy that counts.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gm {

struct HttpRequest {
  std::string head;  // the request line and headers, as they came
  std::string body;
  std::string method, target;
  // The value of header `name` (any case); "" without it.
  std::string header(const std::string& name) const;
};

using HttpAnswer = std::function<std::optional<std::string>(const HttpRequest&)>;

struct TlsFiles {
  std::string certificate, key;  // PEM; empty for plain TCP
};

class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(HttpAnswer answer, TlsFiles tls = {});
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int port() const { return port_; }
  std::vector<HttpRequest> requests() const;

 private:
  void serve();
  void serve_one(int connection);

  HttpAnswer answer_;
  TlsFiles tls_;
  void* tls_context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

// "HTTP/1.1 STATUS REASON" with `body` (JSON) and Connection: close.
std::string http_response(int status, const std::string& reason, const std::string& body = "");

// The request sent on to 127.0.0.1:`port` and its response, whole; an
// HTTP 502 when that server does not answer.
std::string forward_to(int port, const HttpRequest& request);

}  // namespace gm
