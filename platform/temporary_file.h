// New files under names of their own: for a file written beside its
// target before it is renamed over it, and for a file handed to another
// program. Made through a FileStore, so a fake store sees them too.
#pragma once

#include <memory>
#include <string>

#include "platform/file_store.h"

namespace gm {

// Creates a new file named `prefix` and six random letters and digits
// ("/tmp/gmlog-plot.Ab3xYz" of "/tmp/gmlog-plot."), trying other letters
// while the name is taken (up to 100 names). The name is put in *path.
// nullptr on failure, with *error set as create_new() sets it.
std::unique_ptr<WritableFile> create_temporary(FileStore& files, const std::string& prefix,
                                               std::string* path, OsError* error);

// Creates a new file beside `target`, in its directory: ".NAME.xxxxxx"
// for a target NAME (create_temporary()).
std::unique_ptr<WritableFile> create_beside(FileStore& files, const std::string& target,
                                            std::string* path, OsError* error);

}  // namespace gm
