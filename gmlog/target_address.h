// Where field records are delivered, as a person gives it with --to (or
// --from): a PostgreSQL connection string, or an InfluxDB write URL as
// curl is given it.
//
//   postgresql://... or postgres://...      a PostgreSQL URI
//   host=... dbname=... (libpq's words)     a PostgreSQL connection string
//   http(s)://HOST[:PORT]/write?db=DB       InfluxDB 1.x
//   http(s)://HOST[:PORT]/api/v2/write?org=ORG&bucket=BUCKET
//                                           InfluxDB 2.x (INFLUX_TOKEN)
//
// Only the form is checked here; libpq reads the PostgreSQL words when it
// connects (a keyword it does not know is refused there, named). No
// password is taken from a command line, where ps shows it to every user:
// PostgreSQL's come from ~/.pgpass or a service file, InfluxDB's from
// INFLUX_PASSWORD or INFLUX_TOKEN.
#pragma once

#include <optional>
#include <string>

namespace gm::gmlog {

enum class TargetKind { kPostgres, kInfluxV1, kInfluxV2 };

struct TargetAddress {
  TargetKind kind = TargetKind::kPostgres;
  std::string text;  // as given
};

// `text`, given as `option` ("--to"), read; nullopt with *error set (a
// usage error, without "gmlog: ") naming the word that does not read.
// An InfluxDB URL's user name and password ("http://u:p@...", "p=") are
// refused here; a PostgreSQL password by the delivery, which reads the
// string with libpq (password_on_command_line()).
std::optional<TargetAddress> parse_target(const std::string& option, const std::string& text,
                                          std::string* error);

}  // namespace gm::gmlog
