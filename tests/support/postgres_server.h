// A PostgreSQL server of a test program's own: made with Debian's initdb
// in a temporary directory, listening on a Unix socket only, with one
// role, `user()`, whose password the file `passfile()` gives (as
// PGPASSFILE), and stopped and removed by the destructor.
//
// initdb refuses to run as root, so under root (as CI runs) the server
// runs as the unprivileged account "postgres" through runuser, in a
// directory that account owns.
//
//   PostgresServer& server = PostgresServer::shared();
//   if (!server.running()) FAIL() << server.error();
//   std::string db = server.create_database("t1");  // a connection string
//
// A test program that dies without its destructor (a crash, a kill, a
// timeout) leaves nothing behind either: a watcher process, started with
// the directory, stops the server and removes the directory as soon as
// the program is gone.
//
// When PostgreSQL's programs are missing, running() is false and error()
// says so; a test then fails, unless GM_TEST_WITHOUT_POSTGRES=1 allows it
// to be skipped (without_postgres_allowed()) on a machine set up without
// PostgreSQL.
#pragma once

#include <string>
#include <vector>

namespace gm {

class PostgresServer {
 public:
  // The one server of this test program, started on first use and
  // stopped when the program ends.
  static PostgresServer& shared();

  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  // Stops the server at once (as a crash or a pulled cable would end
  // every session), and starts it again on the same directory.
  bool stop();
  bool start();

  // A new, empty database `name`: its connection string as gmreport is
  // given it (no password: that comes from the passfile).
  std::string create_database(const std::string& name);
  std::string connection(const std::string& database) const;
  // The socket's directory (libpq's "host") and port.
  const std::string& socket_directory() const { return socket_directory_; }
  int port() const { return 5432; }
  std::string user() const { return "gmtest"; }
  const std::string& passfile() const { return passfile_; }

  // The first column of the first row of `sql` on `database`, run as the
  // test's own session: "(null)" for NULL, "(error) MESSAGE" on failure.
  std::string query(const std::string& database, const std::string& sql) const;

 private:
  bool run_as_server_account(const std::vector<std::string>& argv, std::string* output);
  void watch_for_the_end_of_this_program();

  std::string bin_;
  std::string directory_;
  std::string data_;
  std::string socket_directory_;
  std::string passfile_;
  bool as_postgres_ = false;
  bool running_ = false;
  std::string error_;
};

// True when GM_TEST_WITHOUT_POSTGRES=1: tests may skip without a server.
bool without_postgres_allowed();

}  // namespace gm
