// Drawing through gnuplot (Debian package gnuplot-nox): a script written
// to its standard input through a pipe; gnuplot writes the output files
// the script names.
#pragma once

#include <optional>
#include <string>

#include "gmreport/exit_status.h"

namespace gm::gmreport {

// Runs `gnuplot` from PATH on `script` and waits for it. Returns
// kExitUnavailable with the package to install when there is no gnuplot,
// kExitSoftware with gnuplot's first error line when it fails.
std::optional<Failure> run_gnuplot(const std::string& script);

// `text` as a gnuplot single-quoted string: in it only a single quote is
// special, and it is doubled. Control bytes are shown as escapes.
std::string gnuplot_string(const std::string& text);

}  // namespace gm::gmreport
