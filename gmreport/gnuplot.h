// Drawing through gnuplot (Debian package gnuplot-nox): a script written
// to its standard input through a pipe; gnuplot writes the output files
// the script names.
#pragma once

#include <optional>
#include <string>

#include "gmreport/exit_status.h"
#include "platform/spawner.h"

namespace gm::gmreport {

// Runs `gnuplot` from PATH through `spawner` on `script` (its standard
// input) and waits for it. Returns
// kExitUnavailable with the package to install when there is no gnuplot,
// kExitSoftware with gnuplot's first error line when it fails.
std::optional<Failure> run_gnuplot(Spawner& spawner, const std::string& script);

// `text` as a gnuplot single-quoted string: in it only a single quote is
// special, and it is doubled. Control bytes are shown as escapes.
std::string gnuplot_string(const std::string& text);

// gnuplot's SVG text made fit to show: the hover texts it gives every
// line ("gnuplot_plot_1") dropped and the image's own title ("Gnuplot")
// replaced by `title`.
std::string tidy_svg(const std::string& svg, const std::string& title);

}  // namespace gm::gmreport
