// Where the build put its programs, for tests that run them: the
// directory the build was configured with (GM_BIN_DIR), so a test always
// runs the programs of its own build; and the set-up a run of one gets.
#pragma once

#include <string>

#include "tests/support/child_process.h"

namespace gm {

// The path of the built program `name` ("caldump", "gmsim"); whether it
// exists is not checked.
std::string built_program(const std::string& name);

// How a test runs one of the suite's programs: in `directory` ("" for the
// test's own), with no COM port or GPIB controller from the test's own
// environment (GM_COM1 to GM_COM4 and GM_GPIB unset) and short status
// polls (GM_POLL_NS=20, about 20 ms to a reply time-out). A test adds to
// it what its run needs.
ChildSetup program_setup(const std::string& directory = "");

}  // namespace gm
