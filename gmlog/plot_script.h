// The gnuplot script that `gmlog plot` runs: each channel's field against
// UTC time in a panel of its own, one line per log overlaid, a failed
// reading or a gap as a break in the line, the limits of the start
// record as dashed lines, marks as ticks at the foot of the panel, and
// titles and axes with the unit. The data travel inside the script
// (gnuplot's "$name << EOD" blocks), so nothing else is written.
#pragma once

#include <string>
#include <vector>

#include "gmlog/records.h"

namespace gm::gmlog {

struct PlottedLog {
  std::string name;             // the file, for the legend
  std::vector<Record> records;  // as parse_log() read them
};

// The script for `logs`, drawing to `output` (.svg or .png by its ending).
// Logs without readings are left out; with no channel to draw the script
// is empty.
std::string plot_script(const std::vector<PlottedLog>& logs, const std::string& output);

// `text` as a gnuplot single-quoted string (a quote in it doubled).
std::string gnuplot_quoted(const std::string& text);

}  // namespace gm::gmlog
