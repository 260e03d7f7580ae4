// Helpers for gmreport's end-to-end tests: the built gmreport run as a
// child, and channel reports made by the built caldump from a meter
// description.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace gm::e2e {

// Runs gmreport with `arguments` in `directory`. Its archive defaults to
// `directory`/xdg (XDG_DATA_HOME), never the home of the person testing.
ChildResult run_gmreport(const std::vector<std::string>& arguments, const std::string& directory,
                         const Environment& environment = {});

// Runs caldump in quiet mode against the meter `description` (a file
// path), through gmsim over a pseudo-terminal when `over_pty`, else
// in-process; the three reports go to `directory`/NAME1..3. False (with
// a test failure) when caldump did not end with status 0.
bool unload_reports(const std::string& description, const std::string& directory,
                    const std::vector<std::string>& names, bool over_pty = false);

}  // namespace gm::e2e
