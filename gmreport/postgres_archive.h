// The archive as a PostgreSQL database that a lab shares, reached through
// libpq with a connection string as libpq takes it (URI or keyword=value;
// service files, PGPASSFILE, ~/.pgpass, sslmode and the PG* settings
// work as for any PostgreSQL client; database/postgres_connection.h).
//
// The schema lives in the connection's current schema (normally
// "public"), with a one-row table gmreport_archive holding its version,
// beside the marked tables of the other programs database/tenants.h
// names. A database whose current schema holds other tables and no
// gmreport_archive is refused (kExitNotReport) and left as it is
// (database/schema_check.h); an empty one gets the schema on the first
// add. Connecting and every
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

}  // namespace gm::gmreport
