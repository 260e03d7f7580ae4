// An InfluxDB 1.x server of a test program's own: Debian's influxd with a
// configuration of its own in a temporary directory, every bind address
// (the HTTP API, the RPC service, and those of the services it leaves
// off) on a free loopback port, reporting off, and stopped and removed by
// the destructor.
//
// Under root (as CI runs) the server runs as the unprivileged account
// "influxdb" (which Debian's package makes) through runuser, in a
// directory that account owns.
//
//   InfluxServer& server = InfluxServer::shared();
//   if (!server.running()) FAIL() << server.error();
//   server.create_database("t1");
//   HttpReply r = server.post("/write?db=t1&precision=ns", lines);
//
// A test program that dies without its destructor (a crash, a kill, a
// timeout) leaves nothing behind either: a watcher process, started with
// the directory, kills the server and removes the directory as soon as
// the program is gone.
//
// When influxd is missing, running() is false and error() says so; a test
// then fails, unless GM_TEST_WITHOUT_INFLUXDB=1 allows it to be skipped
// (without_influx_allowed()) on a machine set up without InfluxDB.
#pragma once

#include <sys/types.h>

#include <string>

namespace gm {

// An HTTP exchange's outcome: status 0 when no answer came (the server
// not there, the connection cut); the body as sent, without headers.
struct HttpReply {
  int status = 0;
  std::string body;
};

class InfluxServer {
 public:
  // The one server of this test program, started on first use and
  // stopped when the program ends.
  static InfluxServer& shared();

  InfluxServer();
  ~InfluxServer();
  InfluxServer(const InfluxServer&) = delete;
  InfluxServer& operator=(const InfluxServer&) = delete;

  bool running() const { return running_; }
  const std::string& error() const { return error_; }
  // The HTTP API's port on 127.0.0.1.
  int port() const { return http_port_; }

  // One HTTP/1.0 request to the API: `target` is the path and query
  // ("/ping", "/write?db=t1"), already URL-encoded.
  HttpReply post(const std::string& target, const std::string& body) const;
  HttpReply get(const std::string& target) const;

  // CREATE DATABASE `name`; false (error() then says why) when refused.
  bool create_database(const std::string& name);
  // The JSON answer of InfluxQL `q` on `database`.
  HttpReply query(const std::string& database, const std::string& q) const;

 private:
  bool write_configuration();
  bool start();
  void stop();
  void watch_for_the_end_of_this_program();

  std::string directory_;
  bool as_influxdb_ = false;
  int http_port_ = 0;
  pid_t pid_ = -1;  // influxd, or runuser in front of it
  bool running_ = false;
  std::string error_;
};

// True when GM_TEST_WITHOUT_INFLUXDB=1: tests may skip without a server.
bool without_influx_allowed();

// `text` with every byte but letters, digits and -._~ as %XX (RFC 3986).
std::string url_encoded(const std::string& text);

}  // namespace gm
