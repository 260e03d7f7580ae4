// The temporary directory a test's own server (PostgreSQL, InfluxDB)
// lives in: under TMPDIR for a server run as the test's own user, under
// /tmp when the server runs as another account (the test runs as root),
// since that account must reach it and root's TMPDIR may be under root's
// home. Made with mkdtemp from "BASE/gm-NAME.XXXXXX".
#pragma once

#include <optional>
#include <string>

namespace gm {

// The new directory's path; nullopt with *error set ("cannot create
// /tmp/gm-postgres.XXXXXX: ...") when it cannot be made.
std::optional<std::string> make_server_directory(const std::string& name, bool for_other_account,
                                                 std::string* error);

}  // namespace gm
