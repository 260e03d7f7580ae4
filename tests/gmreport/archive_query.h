// One value read from an archive file with SQL, through a connection of
// the test's own, for tests that look at what gmreport stored.
#pragma once

#include <string>

namespace gm::gmreport::test {

// The first column of the first row of `sql` on the SQLite file `path`,
// as text: "(null)" for NULL, "(error)" when the file or the query fails or
// gives no row. The file is opened for writing too (never created), so
// that a journal left by a killed writer is rolled back first, as it is
// for any SQLite user.
std::string archive_query(const std::string& path, const std::string& sql);

}  // namespace gm::gmreport::test
