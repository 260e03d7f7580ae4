// Where a database is, as a person gives it: a PostgreSQL connection
// string (a "postgresql://" or "postgres://" URI, or libpq's
// "keyword=value" words) or else a file path (an SQLite file), and the
// rule that no password is given on a command line, as ps shows every
// command line to every user.
#pragma once

#include <optional>
#include <string>

#include "database/failure.h"

namespace gm::database {

// True when `location` is a PostgreSQL connection string: a
// "postgresql://" or "postgres://" URI, or libpq's "keyword=value" form
// with one of libpq's keywords ("host=", "dbname=", "service=") in it.
bool is_postgres_location(const std::string& location);

// True when the connection string `connection` holds a password (libpq's
// own parse; false when it does not parse).
bool holds_password(const std::string& connection);

// A usage failure (kExitUsage) when `location`, given on the command line
// as `option` ("--db"), is a connection string that holds a password;
// nullopt for none, a file path or a string without a password.
std::optional<Failure> password_on_command_line(const std::string& option,
                                                const std::optional<std::string>& location);

// libpq's message on a string that does not parse, without the parts of
// `connection` it quotes (the whole URI, a token of it) where a password
// may be: "[not shown]" in their place; a quoted word of letters (an
// option's name) is kept.
std::string without_quoted_parts(const std::string& message, const std::string& connection);

}  // namespace gm::database
