// The archive as one SQLite file, for one bench (PRAGMA application_id
// kArchiveApplicationId, PRAGMA user_version the schema version).
//
// A file that is not an SQLite database, an SQLite database of another
// program or of a newer schema is refused (kExitNotReport) and left as
// it is. A schema of version 1 (calibrated_at without a zone, added_at in
// UTC with "Z", no meter) is brought to version 2 in one transaction when
// the file is opened; a file that cannot be written then is refused with
// kExitCantCreate. When another program holds the archive, an operation
// waits up to the given time and then fails with kExitTempFail.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "gmreport/archive.h"

namespace gm::gmreport {

inline constexpr int kArchiveApplicationId = 0x474D5250;  // "GMRP"

std::unique_ptr<Archive> open_sqlite_archive(const std::string& path, Archive::Access access,
                                             std::chrono::milliseconds wait, Failure* failure);

}  // namespace gm::gmreport
