#include "tests/support/influx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/server_directory.h"

namespace gm {
namespace {

constexpr const char* kInfluxd = "/usr/bin/influxd";
constexpr const char* kRunuser = "/usr/sbin/runuser";
constexpr const char* kAccount = "influxdb";

// Free loopback ports, `count` of them, each held until all are chosen so
// that no two are the same. Empty when the OS gives none.
std::vector<int> free_loopback_ports(int count) {
  std::vector<int> sockets, ports;
  for (int i = 0; i < count; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (s >= 0) ::close(s);
      break;
    }
    sockets.push_back(s);
    ports.push_back(ntohs(address.sin_port));
  }
  for (int s : sockets) ::close(s);
  if (static_cast<int>(ports.size()) != count) ports.clear();
  return ports;
}

std::string loopback(int port) { return "\"127.0.0.1:" + std::to_string(port) + "\""; }

// One request over a fresh connection; HTTP/1.0, so the answer ends with
// the connection and comes without chunks.
HttpReply http_exchange(int port, const std::string& request) {
  HttpReply reply;
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return reply;
  timeval limit{60, 0};  // a loaded machine: generous
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return reply;
  }
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(s);
      return reply;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[8192];
  for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  ::close(s);
  // "HTTP/1.0 204 No Content\r\n...\r\n\r\nbody"
  std::size_t blank = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12 || blank == std::string::npos)
    return reply;
  reply.status = std::atoi(answer.c_str() + 9);
  reply.body = answer.substr(blank + 4);
  return reply;
}

}  // namespace

bool without_influx_allowed() {
  const char* value = std::getenv("GM_TEST_WITHOUT_INFLUXDB");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string url_encoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

InfluxServer& InfluxServer::shared() {
  static InfluxServer server;
  return server;
}

InfluxServer::InfluxServer() {
  if (::access(kInfluxd, X_OK) != 0) {
    error_ = std::string(kInfluxd) +
             " was not found; install the influxdb package (scripts/dev test does), or set "
             "GM_TEST_WITHOUT_INFLUXDB=1 to skip the tests that need a server";
    return;
  }
  // The server's account must reach the directory: /tmp, not a TMPDIR
  // under root's home.
  as_influxdb_ = ::geteuid() == 0;
  std::optional<std::string> directory = make_server_directory("influx", as_influxdb_, &error_);
  if (!directory) return;
  directory_ = *directory;
  watch_for_the_end_of_this_program();
  ::chmod(directory_.c_str(), 0755);
  if (as_influxdb_) {
    struct passwd* account = ::getpwnam(kAccount);
    if (account == nullptr) {
      error_ = std::string("running as root, and there is no account \"") + kAccount +
               "\" to run the server as (the influxdb package makes it)";
      return;
    }
    if (::chown(directory_.c_str(), account->pw_uid, account->pw_gid) != 0) {
      error_ =
          "cannot give " + directory_ + " to the " + kAccount + " account: " + std::strerror(errno);
      return;
    }
  }
  if (write_configuration()) start();
}

InfluxServer::~InfluxServer() {
  stop();
  std::error_code ignored;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

// Every service influxd knows gets a loopback address of its own, the
// ones it leaves off too: a later version that turns one on by default
// must not open a port on the machine's network or clash with another
// server.
bool InfluxServer::write_configuration() {
  std::vector<int> ports = free_loopback_ports(7);
  if (ports.empty()) {
    error_ = "no free loopback port for influxd";
    return false;
  }
  http_port_ = ports[0];
  std::string text = R"(reporting-enabled = false
bind-address = @1
[meta]
  dir = "@D/meta"
  logging-enabled = false
[data]
  dir = "@D/data"
  wal-dir = "@D/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[http]
  enabled = true
  bind-address = @0
  auth-enabled = false
  log-enabled = false
  pprof-enabled = false
[ifql]
  enabled = false
  bind-address = @2
[[graphite]]
  enabled = false
  bind-address = @3
[[collectd]]
  enabled = false
  bind-address = @4
[[opentsdb]]
  enabled = false
  bind-address = @5
[[udp]]
  enabled = false
  bind-address = @6
[continuous_queries]
  enabled = false
[subscriber]
  enabled = false
[retention]
  enabled = false
[shard-precreation]
  enabled = false
[logging]
  level = "warn"
  suppress-logo = true
)";
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    char which = text[at + 1];
    text.replace(at, 2, which == 'D' ? directory_ : loopback(ports[which - '0']));
  }
  std::ofstream out(directory_ + "/influxdb.conf", std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out.good()) {
    error_ = "cannot write " + directory_ + "/influxdb.conf";
    return false;
  }
  return true;
}

bool InfluxServer::start() {
  std::vector<std::string> command;
  if (as_influxdb_) command = {kRunuser, "-u", kAccount, "--"};
  command.insert(command.end(), {kInfluxd, "-config", directory_ + "/influxdb.conf", "-pidfile",
                                 directory_ + "/influxd.pid"});
  std::string log_path = directory_ + "/server.log";
  int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ChildSetup setup;
  setup.directory = directory_;  // one the server's account may enter
  pid_ = start_child(command, setup, log, log);
  if (log >= 0) ::close(log);
  if (pid_ < 0) {
    error_ = "cannot start influxd";
    return false;
  }
  // Ready once /ping answers; a server that ended instead says why in its log.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < give_up) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream in(log_path);
      std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      error_ = "influxd ended at its start: " + said;
      return false;
    }
    if (get("/ping").status == 204) {
      running_ = true;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error_ = "influxd did not answer /ping within 90 s";
  stop();
  return false;
}

void InfluxServer::stop() {
  running_ = false;
  if (pid_ <= 0) return;
  // runuser passes SIGTERM on to influxd and waits for it.
  ::kill(pid_, SIGTERM);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::ifstream pidfile(directory_ + "/influxd.pid");
      pid_t server = 0;
      if (pidfile >> server && server > 0) ::kill(server, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  pid_ = -1;
}

// The watcher reads a pipe whose only writer is this program: the read
// ends when the program does, however it ends. In a session of its own,
// a kill of the test's process group does not take it along. influxd's
// own pid (its pidfile) is killed, not runuser's: a runuser killed
// outright leaves its child running.
void InfluxServer::watch_for_the_end_of_this_program() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const char* script =
      "cat >/dev/null; p=$(cat \"$1/influxd.pid\" 2>/dev/null); "
      "if [ -n \"$p\" ]; then kill -9 \"$p\" 2>/dev/null; "
      "while kill -0 \"$p\" 2>/dev/null; do sleep 0.1; done; fi; rm -rf \"$1\"";
  const char* argv[] = {"/bin/sh", "-c", script, "sh", directory_.c_str(), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(ends[0], STDIN_FILENO);  // dup2 clears close-on-exec on the copy
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execv("/bin/sh", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(ends[0]);
  if (pid < 0) ::close(ends[1]);
  // ends[1] stays open, unread, until this program ends.
}

HttpReply InfluxServer::post(const std::string& target, const std::string& body) const {
  return http_exchange(http_port_, "POST " + target +
                                       " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                       "Content-Type: text/plain; charset=utf-8\r\n"
                                       "Content-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body);
}

HttpReply InfluxServer::get(const std::string& target) const {
  return http_exchange(http_port_, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

bool InfluxServer::create_database(const std::string& name) {
  HttpReply r = post("/query?q=" + url_encoded("CREATE DATABASE \"" + name + "\""), "");
  if (r.status != 200 || r.body.find("\"error\"") != std::string::npos) {
    error_ = "CREATE DATABASE " + name + ": " + std::to_string(r.status) + " " + r.body;
    return false;
  }
  return true;
}

HttpReply InfluxServer::query(const std::string& database, const std::string& q) const {
  return get("/query?db=" + url_encoded(database) + "&q=" + url_encoded(q));
}

}  // namespace gm
