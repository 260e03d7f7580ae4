// Where gmreport's archive is and how a command opens it: --db, else
// GM_ARCHIVE, else the default file (its directory made on first use);
// a password on the command line refused, as ps shows it to every user;
// a stored report read back from its bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gmreport/archive.h"
#include "gmreport/command_line.h"

namespace gm::gmreport {

// The archive: --db, else GM_ARCHIVE, else default_archive_path().
std::string archive_location(const Invocation& in);

// A usage failure when `location` (given as `option`, "--db") is a
// connection string that holds a password (database/connection_string.h).
using database::password_on_command_line;

// Opens the archive at `location`, waiting `in.wait` for a lock; the
// default archive's directory is made for kWrite. nullptr, with the
// failure said and *status set, when it cannot be opened.
std::unique_ptr<Archive> open_location(const Invocation& in, const std::string& location,
                                       Archive::Access access, int* status);
// The same for archive_location(in), after the password check of --db.
std::unique_ptr<Archive> open_archive(const Invocation& in, Archive::Access access, int* status);

// The report in `stored`'s bytes; 65, said, when they no longer read as one.
int read_stored(const StoredReport& stored, std::optional<Report>* report);

// The report stored as `id` in `archive`, with its bytes, and read back
// from them when `report` is not nullptr; 66, said, when there is none.
int stored_report(Archive& archive, long long id, StoredReport* stored,
                  std::optional<Report>* report);

}  // namespace gm::gmreport
