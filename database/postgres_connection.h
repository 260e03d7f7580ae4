// A connection to a PostgreSQL database through libpq, as every program of
// the suite that keeps data in one opens it: the connection string as
// libpq takes it (service files, PGPASSFILE, ~/.pgpass, sslmode and the
// PG* settings work as for any PostgreSQL client), a server that never
// answers given up, and messages that never hold the string itself, so a
// password in it is never shown.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "database/failure.h"

namespace gm::database {

// libpq's messages run over several lines; a person gets one, with "; "
// between them and no trailing space.
std::string one_line(const char* message);

// "database calibrations (host db.lab, port 5432)", from what libpq
// resolved for `conn`, never from the string the person gave.
std::string describe(PGconn* conn);

// Connects to `connection`. Without a connect_timeout of its own (or
// PGCONNECT_TIMEOUT) a server that never answers is given up after 10 s
// instead of the system's minutes. `noun` names the database in
// messages ("archive": "cannot connect to archive database lab (host h,
// port 5432): ..."). nullptr with *failure set: kExitUsage for a string
// that does not parse (libpq's reason, without what it quotes of the
// string), kExitUnavailable when the server cannot be reached or refuses
// (libpq's reason). The caller owns the connection (PQfinish).
PGconn* connect_postgres(const std::string& connection, const std::string& noun, Failure* failure);

}  // namespace gm::database
