// Where the build put its programs, for tests that run them: the
// directory the build was configured with (GM_BIN_DIR), so a test always
// runs the programs of its own build.
#pragma once

#include <string>

namespace gm {

// The path of the built program `name` ("caldump", "gmsim"); whether it
// exists is not checked.
std::string built_program(const std::string& name);

}  // namespace gm
