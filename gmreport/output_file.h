// Where gmreport's results go: standard output, or a file that appears
// whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gmreport/exit_status.h"

namespace gm::gmreport {

// The last part of `path`, after its last '/' ("r.dat" of "a/b/r.dat").
std::string base_name(const std::string& path);

// Writes `bytes` to `path`: to a new file beside it, then renamed over
// it (move_into_place), so a reader never sees half a file and a failure
// or a power cut leaves the old one. A path that exists and is not a plain file (a FIFO, /dev/null)
// is written in place. "-" is standard output. The new file has the modes a plain create would give
// (0666 less the umask). Returns the failure: kExitCantCreate with the OS error.
std::optional<Failure> write_output_file(const std::string& path, std::string_view bytes);

// Writes `bytes` to standard output; kExitIoError when that fails (a full
// disk behind a redirection, a closed pipe).
std::optional<Failure> write_standard_output(std::string_view bytes);

// A temporary file name in the directory of `path`, for results another
// program writes before they are renamed into place: created empty (0600)
// and returned, or nullopt with *error set.
std::optional<std::string> temporary_beside(const std::string& path, std::string* error);

// Renames `from` over `to` with the modes a plain create of `to` would
// give, `from` synced before the rename and the directory after, so that
// after a power cut `to` is the old file or the whole new one. On failure
// removes `from` (kExitCantCreate); a directory that could not be synced
// after the rename is kExitIoError, the new file in place.
std::optional<Failure> move_into_place(const std::string& from, const std::string& to);

}  // namespace gm::gmreport
