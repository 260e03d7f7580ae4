// Helpers for gmreport's end-to-end tests: the built gmreport run as a
// child, and channel reports made by the built caldump from a meter
// description.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {

// Runs gmreport with `arguments` in `directory`. Its archive defaults to
// `directory`/xdg (XDG_DATA_HOME), never the home of the person testing.
ChildResult run_gmreport(const std::vector<std::string>& arguments, const std::string& directory,
                         const Environment& environment = {});

// Writes four reports into `dir` for the archive tests: 1990.dat,
// 1991.dat and 1992.dat, unloads of probe HPT-4812A 1042387 a year apart
// (1992.dat on channel 2), and other.dat of probe HPS-71 5 in 1990.
void write_archive_reports(const TempDir& dir);

// Runs caldump in quiet mode against the meter `description` (a file
// path), through gmsim over a pseudo-terminal when `over_pty`, else
// in-process; the three reports go to `directory`/NAME1..3. False (with
// a test failure) when caldump did not end with status 0.
bool unload_reports(const std::string& description, const std::string& directory,
                    const std::vector<std::string>& names, bool over_pty = false);

}  // namespace gm::e2e
