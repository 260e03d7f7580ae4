// `gmreport html`: one self-contained page (no script, nothing fetched:
// its content security policy forbids both) with the reports' header
// data, a factor plot per table inline as SVG and the tables, one column
// of factors per report headed by channel, probe serial and unload time.
// A report without factors in a table (a probe table without a probe,
// any table of an absent channel) has no column or line there, and the
// section says so. Printed, it fills A4 pages and never splits a table.
#pragma once

#include <string>
#include <vector>

#include "gmreport/report.h"

namespace gm::gmreport {

// `panels[t]` is the SVG file text of table t's plot, as gnuplot wrote it.
std::string html_page(const std::vector<Report>& reports, const std::vector<std::string>& panels);

// An SVG file's text made fit to sit inside a page: the XML prolog
// dropped and every id (and reference to one) prefixed with `prefix`, so
// the ids of several plots do not collide.
std::string inline_svg(const std::string& svg, const std::string& prefix);

}  // namespace gm::gmreport
