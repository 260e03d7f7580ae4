// The archive as a PostgreSQL database that a lab shares, reached through
// libpq with a connection string as libpq takes it (URI or keyword=value;
// service files, PGPASSFILE, ~/.pgpass, sslmode and the PG* settings
// work as for any PostgreSQL client).
//
// The schema lives in the connection's current schema (normally
// "public"), with a one-row table gmreport_archive holding its version.
// A database whose current schema holds other tables and no
// gmreport_archive is refused (kExitNotReport) and left as it is; an
// empty one gets the schema on the first add. Connecting and every
// statement fail with kExitUnavailable when the server cannot be reached
// or goes away, naming the database, host and port and giving libpq's own
// message; a server that never answers is given up after 10 s unless the
// string's connect_timeout or PGCONNECT_TIMEOUT says otherwise. A lock
// held longer than the given wait fails with kExitTempFail. No message ever holds the connection string itself, so
// a password in it is never shown.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "gmreport/archive.h"

namespace gm::gmreport {

std::unique_ptr<Archive> open_postgres_archive(const std::string& connection,
                                               Archive::Access access,
                                               std::chrono::milliseconds wait, Failure* failure);

// True when the connection string `connection` holds a password (libpq's
// own parse; false when it does not parse).
bool holds_password(const std::string& connection);

}  // namespace gm::gmreport
