#include "database/postgres_connection.h"

#include <cstdlib>

#include "common/cli/exit_status.h"
#include "database/connection_string.h"

namespace gm::database {
namespace {

std::string value_or(const char* value, const char* otherwise) {
  return value != nullptr && value[0] != '\0' ? value : otherwise;
}

// Connects with `connection` as given; without a connect_timeout of its
// own (or PGCONNECT_TIMEOUT) a server that never answers is given up
// after kConnectSeconds instead of the system's minutes.
PGconn* connect(const std::string& connection) {
  constexpr const char* kConnectSeconds = "10";
  const char* set = std::getenv("PGCONNECT_TIMEOUT");
  bool has_own = set != nullptr && set[0] != '\0';
  // The connection string comes last and is expanded: what it says wins.
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {kConnectSeconds, connection.c_str(), nullptr};
  return has_own ? PQconnectdb(connection.c_str()) : PQconnectdbParams(keywords, values, 1);
}

}  // namespace

std::string one_line(const char* message) {
  std::string text = message != nullptr ? message : "";
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += "; ";
    } else if (c != '\t') {
      line += c;
    }
  }
  while (line.size() >= 2 && line.ends_with("; ")) line.resize(line.size() - 2);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string describe(PGconn* conn) {
  return "database " + value_or(PQdb(conn), "?") + " (host " + value_or(PQhost(conn), "?") +
         ", port " + value_or(PQport(conn), "?") + ")";
}

PGconn* connect_postgres(const std::string& connection, const std::string& noun, Failure* failure) {
  char* error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(connection.c_str(), &error);
  if (parsed == nullptr) {
    *failure = {kExitUsage, "the " + noun + "'s connection string does not read: " +
                                without_quoted_parts(one_line(error), connection)};
    PQfreemem(error);
    return nullptr;
  }
  PQconninfoFree(parsed);
  PGconn* conn = connect(connection);
  if (conn == nullptr) {
    *failure = {kExitUnavailable, "cannot connect to the " + noun + ": out of memory"};
    return nullptr;
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    // Before libpq knows a database (a service not defined), nothing to name.
    bool named = PQdb(conn) != nullptr && PQdb(conn)[0] != '\0';
    *failure = {kExitUnavailable, "cannot connect to " +
                                      (named ? noun + " " + describe(conn) : "the " + noun) + ": " +
                                      one_line(PQerrorMessage(conn))};
    PQfinish(conn);
    return nullptr;
  }
  return conn;
}

}  // namespace gm::database
