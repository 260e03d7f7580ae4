// Helpers for serdemo's end-to-end tests: where serdemo is, the commands
// of the trace a run wrote, and the screen lines a person should see.
//
// The rest comes from tests/support: TempDir, GmsimServer, read_trace.
#pragma once

#include <string>
#include <vector>

#include "tests/support/trace_file.h"

namespace gm::e2e {

// The built serdemo.
std::string serdemo_path();

// The commands of a trace with repeats counted: "LO2 x20", "MO12 x10".
std::vector<std::string> command_runs(const std::vector<TracedExchange>& trace);

// "Command sent = %s\t GM response = %s" as an 80-column terminal shows
// it: the tab as blanks up to the next multiple of 8, the CR invisible.
std::string exchange_row(const std::string& command, const std::string& response);

// Ten failed exchanges, each a diagnosis row and an exchange row, then
// "Gaussmeter communications failure !".
std::vector<std::string> failed_command(const std::string& diagnosis, const std::string& command,
                                        const std::string& response);

// The pane's rows 1 to 25 split out of a capture.
std::vector<std::string> rows_of(const std::string& capture);

// What a 25-row screen shows after `lines` were printed, each ended by a
// line break: the last 24 (fewer at the top when there are fewer, then
// blank rows) and the empty row the cursor waits on.
std::vector<std::string> screen_after(const std::vector<std::string>& lines);

}  // namespace gm::e2e
