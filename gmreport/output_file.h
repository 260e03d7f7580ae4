// Where gmreport's results go: standard output, or a file that appears
// whole or not at all. Files are made through the FileStore handed in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gmreport/exit_status.h"
#include "platform/file_store.h"

namespace gm::gmreport {

// The last part of `path`, after its last '/' ("r.dat" of "a/b/r.dat").
std::string base_name(const std::string& path);

// Writes `bytes` to `path`: to a new file beside it, synced, then renamed
// over it, so a reader never sees half a file and a failure or a power
// cut leaves the old one (the new file is removed). A path that exists
// and is not a plain file (a FIFO, /dev/null) is written in place; a
// directory is refused. "-" is standard output. The new file has the
// modes a plain create would give (0666 less the umask). Returns the
// failure: kExitCantCreate with the OS error; kExitIoError when a device
// could not be written, or when the directory could not be synced after
// the rename (the new file is then in place).
std::optional<Failure> write_output_file(FileStore& files, const std::string& path,
                                         std::string_view bytes);

// Writes `bytes` to standard output; kExitIoError when that fails (a full
// disk behind a redirection, a closed pipe).
std::optional<Failure> write_standard_output(std::string_view bytes);

// A new empty file in the directory of `path`, for results another
// program writes before they are renamed into place (move_into_place),
// with the modes a plain create gives: its name, or nullopt with *error
// set to the OS error.
std::optional<std::string> temporary_beside(FileStore& files, const std::string& path,
                                            std::string* error);

// Replaces what the file `path` (one of this program's own) holds with
// `bytes`; kExitIoError when that fails.
std::optional<Failure> rewrite_file(FileStore& files, const std::string& path,
                                    std::string_view bytes);

// Renames `from` over `to`, `from` synced before the rename and the
// directory after, so that after a power cut `to` is the old file or the
// whole new one. On failure removes `from` (kExitCantCreate); a directory
// that could not be synced after the rename is kExitIoError, the new file
// in place.
std::optional<Failure> move_into_place(FileStore& files, const std::string& from,
                                       const std::string& to);

}  // namespace gm::gmreport
