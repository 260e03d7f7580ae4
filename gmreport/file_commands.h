// gmreport's commands on report files: show, export, diff, plot and
// html; show and html also take reports stored in the archive (--id=ID,
// after the files). Each reads every file first and says each that is no
// report; the result goes to standard output or the --output file, made
// whole.
#pragma once

#include "gmreport/command_line.h"
#include "gmreport/command_services.h"

namespace gm::gmreport {

// Each runs `in` (a parsed line of its command) and gives the exit status;
// files are written and gnuplot started through `s`.
int show(const Invocation& in);
int export_reports(const Invocation& in, CommandServices& s);
// 0 the same within --tolerance, 1 different; another status for trouble.
int diff(const Invocation& in);
int plot(const Invocation& in, CommandServices& s);
int html(const Invocation& in, CommandServices& s);

}  // namespace gm::gmreport
