// Helpers for caldump's end-to-end tests: the built caldump, the example
// meter descriptions, a run of caldump with its standard output, standard
// error and exit status, and the lines of the report files it left.
//
// The rest comes from tests/support: TempDir, GmsimServer, read_file,
// traced_commands.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace gm::e2e {

std::string caldump_bin();
std::string example_file(const std::string& name);  // meter/examples/NAME

// Runs caldump with `arguments` in `directory`, standard input from
// /dev/null, GM_COM1 to GM_COM4 unset and GM_POLL_NS short unless
// `environment` sets them.
ChildResult run_caldump(const std::vector<std::string>& arguments, const std::string& directory,
                        const Environment& environment = {});

bool file_exists(const std::string& path);
// The lines of a CR LF text, without their line ends.
std::vector<std::string> crlf_lines(const std::string& text);

}  // namespace gm::e2e
