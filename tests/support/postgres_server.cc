/*
 * Runs a private PostgreSQL cluster for tests by driving initdb, pg_ctl and libpq. The constructor
 * takes its steps in a fixed order, from finding the programs through the watcher, the password
 * files and initdb to start(); a step that stops it leaves running_ false and skips the rest. The
 * cluster's own commands go through run_as_server_account(), which puts runuser in front when the
 * test is root, while SQL goes from the test's process over the Unix socket. stop() and start()
 * can alternate on the same data directory.
 */
#include "tests/support/postgres_server.h"

#include <fcntl.h>
#include <glob.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/server_directory.h"

namespace gm {
namespace {

constexpr const char* kPassword = "Pg-Test-Secret-7";

// The newest of Debian's PostgreSQL versions (/usr/lib/postgresql/N/bin).
std::string server_programs() {
  // Zeroed so that globfree() has a defined structure to work on even when glob() finds nothing.
  glob_t found{};
  std::vector<std::string> dirs;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) dirs.push_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  if (dirs.empty()) return "";
  // Versions compare as numbers, since as text "9" would sort after "15". atoi() stops at the
  // slash, so "/usr/lib/postgresql/15/bin/initdb" counts as 15.
  std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str() + std::strlen("/usr/lib/postgresql/")) <
           std::atoi(b.c_str() + std::strlen("/usr/lib/postgresql/"));
  });
  std::string initdb = dirs.back();
  std::string bin = initdb.substr(0, initdb.size() - std::strlen("/initdb"));
  // Only the newest version is considered: without an executable pg_ctl beside its initdb the
  // answer is "", which the constructor reports as not found.
  return ::access((bin + "/pg_ctl").c_str(), X_OK) == 0 ? bin : "";
}

bool write_private(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before good() is asked, because a buffered write may fail only when it is flushed. The
  // mode matters too: libpq ignores a password file that group or others can access.
  out.close();
  return out.good() && ::chmod(path.c_str(), 0600) == 0;
}

}  // namespace

bool without_postgres_allowed() {
  const char* value = std::getenv("GM_TEST_WITHOUT_POSTGRES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

PostgresServer& PostgresServer::shared() {
  static PostgresServer server;
  return server;
}

PostgresServer::PostgresServer() {
  bin_ = server_programs();
  if (bin_.empty()) {
    error_ =
        "PostgreSQL's initdb and pg_ctl were not found under /usr/lib/postgresql/*/bin; install "
        "the postgresql package (scripts/dev test does), or set GM_TEST_WITHOUT_POSTGRES=1 to "
        "skip the tests that need a server";
    return;
  }
  // initdb refuses root; the server then runs as Debian's postgres account,
  // which must reach the directory: /tmp, not a TMPDIR under root's home.
  as_postgres_ = ::geteuid() == 0;
  std::optional<std::string> directory = make_server_directory("postgres", as_postgres_, &error_);
  if (!directory) return;
  directory_ = *directory;
  data_ = directory_ + "/data";
  // Needs bin_, as_postgres_ and directory_ set, as the script is built from them. Started ahead
  // of initdb, so that a test program that dies during the set-up is tidied up after as well.
  watch_for_the_end_of_this_program();
  socket_directory_ = directory_ + "/socket";
  passfile_ = directory_ + "/passfile";
  std::string superuser_password = directory_ + "/password";
  ::mkdir(socket_directory_.c_str(), 0755);
  // The first file holds the bare password for initdb's --pwfile. The second is in libpq's format
  // host:port:database:user:password, with wildcards in the first three fields so that one line
  // fits every database a test creates.
  if (!write_private(superuser_password, std::string(kPassword) + "\n") ||
      !write_private(passfile_, "*:*:*:" + user() + ":" + kPassword + "\n")) {
    error_ = "cannot write the password files in " + directory_;
    return;
  }
  ::chmod(directory_.c_str(), 0755);
  if (as_postgres_) {
    struct passwd* account = ::getpwnam("postgres");
    if (account == nullptr) {
      error_ =
          "running as root, and there is no account \"postgres\" to run the server as "
          "(the postgresql package makes it)";
      return;
    }
    // initdb runs as the account and must read the 0600 password file and create data_ inside the
    // directory. The passfile is left out because the test's clients read it, not the server.
    for (const std::string& path : {directory_, socket_directory_, superuser_password}) {
      if (::chown(path.c_str(), account->pw_uid, account->pw_gid) != 0) {
        error_ = "cannot give " + path + " to the postgres account: " + std::strerror(errno);
        return;
      }
    }
  }
  std::string output;
  // The scram setting covers socket connections too, so each client needs the password. --no-sync
  // skips flushing a cluster that is thrown away anyway.
  if (!run_as_server_account(
          {bin_ + "/initdb", "-D", data_, "-U", user(), "--pwfile=" + superuser_password,
           "--auth=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"},
          &output)) {
    error_ = "initdb failed: " + output;
    return;
  }
  start();
}

PostgresServer::~PostgresServer() {
  if (running_) stop();
  std::error_code ignored;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

// The watcher reads a pipe whose only writer is this program: the read
// ends when the program does, however it ends. In a session of its own,
// a kill of the test's process group does not take it along.
void PostgresServer::watch_for_the_end_of_this_program() {
  int ends[2];
  // O_CLOEXEC keeps the write end out of the watcher's shell and of the server. If either held a
  // copy, cat would never see the end of the pipe.
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  std::string stop = bin_ + "/pg_ctl -D \"$1/data\" -m immediate -w stop";
  if (as_postgres_) stop = "/usr/sbin/runuser -u postgres -- " + stop;
  // cat blocks until the pipe ends. Without a postmaster.pid (never started, or already stopped)
  // the stop is skipped, but rm runs in either case. The directory arrives as $1, so its path
  // needs no quoting inside the script.
  std::string script = "cat >/dev/null; [ -f \"$1/data/postmaster.pid\" ] && " + stop +
                       " >/dev/null 2>&1; rm -rf \"$1\"";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), "sh", directory_.c_str(), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(ends[0], STDIN_FILENO);  // dup2 clears close-on-exec on the copy
    // Keeps the watcher from holding the test's output open, which would leave a reader of that
    // output waiting for its end.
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

// Waits for the command to end. `output` gets its standard output followed by its standard error,
// on success as well, so callers can quote it in error_.
bool PostgresServer::run_as_server_account(const std::vector<std::string>& argv,
                                           std::string* output) {
  std::vector<std::string> command;
  if (as_postgres_) command = {"/usr/sbin/runuser", "-u", "postgres", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  ChildSetup setup;
  setup.directory = directory_;  // one the server's account may enter
  ChildResult result = run_child(command, setup);
  *output = result.out + result.err;
  return result.status == 0;
}

bool PostgresServer::start() {
  std::string output;
  // Unix socket only: no TCP port is opened.
  std::string options = "-c listen_addresses='' -k " + socket_directory_ + " -p " +
                        std::to_string(port()) + " -c fsync=off" +
                        // Sessions that run into each other are told within a tenth of a second.
                        " -c deadlock_timeout=100ms";
  // -w makes pg_ctl wait until the server is up, so a test may connect once running_ is true.
  // fsync=off still lets data outlive stop(), which ends processes only: what they wrote stays
  // with the kernel.
  running_ = run_as_server_account({bin_ + "/pg_ctl", "-D", data_, "-l", directory_ + "/server.log",
                                    "-w", "-o", options, "start"},
                                   &output);
  if (!running_) error_ = "pg_ctl start failed: " + output;
  return running_;
}

bool PostgresServer::stop() {
  std::string output;
  // Immediate mode skips the orderly shutdown, so the next start() goes through crash recovery. If
  // pg_ctl fails, running_ keeps its value and the destructor tries again.
  bool stopped = run_as_server_account(
      {bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"}, &output);
  if (stopped) running_ = false;
  return stopped;
}

// libpq takes a host that begins with a slash as a socket directory. The port then only names the
// socket file, .s.PGSQL.5432, so servers in different directories can share it.
std::string PostgresServer::connection(const std::string& database) const {
  return "host=" + socket_directory_ + " port=" + std::to_string(port()) + " user=" + user() +
         " dbname=" + database;
}

std::string PostgresServer::create_database(const std::string& name) {
  // CREATE DATABASE needs a session on an existing database, and initdb makes "postgres". The name
  // goes in unquoted, so it has to be a plain lower-case identifier.
  query("postgres", "CREATE DATABASE " + name);
  return connection(name);
}

// Each call opens and closes a session of its own, so temporary tables and settings do not carry
// over to the next. The password is given here directly, without the passfile.
std::string PostgresServer::query(const std::string& database, const std::string& sql) const {
  std::string conninfo = connection(database) + " password=" + kPassword;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  std::string value;
  if (PQstatus(conn) != CONNECTION_OK) {
    value = std::string("(error) ") + PQerrorMessage(conn);
  } else {
    PGresult* result = PQexec(conn, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    // A SELECT without rows, like a command that returns none, matches neither branch and gives
    // "".
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
      value = PQgetisnull(result, 0, 0) ? "(null)" : PQgetvalue(result, 0, 0);
    } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      value = std::string("(error) ") + PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  // Due after a failed connection too. value already holds a copy, since libpq's strings end with
  // the result or the connection.
  PQfinish(conn);
  return value;
}

}  // namespace gm
