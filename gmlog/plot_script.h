// The gnuplot script that `gmlog plot` runs: each channel's field against
// UTC time in a panel of its own, one line per log overlaid, every panel
// on the one time axis of all logs in the same frame on the page, a failed
// reading or a gap as a break in the line (a reading alone between two
// breaks as a point, which a line would not draw), each start record's
// limits as dashed lines over the readings they were in force for (inside
// the frame, with room), marks as lines across the panel named "mark N", a
// channel without a value saying how its readings ended, and titles and
// axes with the unit. Logs in different units are drawn in the first log's
// unit, their values and limits converted (the legend says from which), so
// one axis never mixes units. The data travel inside the script (gnuplot's
// "$name << EOD" blocks), so nothing else is written.
#pragma once

#include <string>
#include <vector>

#include "gmlog/records.h"

namespace gm::gmlog {

struct PlottedLog {
  std::string name;             // the file, for the legend
  std::vector<Record> records;  // as parse_log() read them
};

struct PlotScript {
  std::string text;   // "" when no channel has a reading to draw
  std::string error;  // "FILE: ..." when a log cannot be drawn in the first log's unit
};

// The script for `logs`, drawing to `output` (.svg or .png by its ending).
// Logs without readings are left out. The unit is that of the first log
// drawn (its first reading with a value; G when no log names one); each
// reading's own unit (else its log's: the start record's, else its first
// reading's) is converted to it, and each log's limits from its log's. A
// unit other than G, kG, mT or T that differs from the plot's cannot be
// converted: an error naming the file, and no script.
PlotScript plot_script(const std::vector<PlottedLog>& logs, const std::string& output);

// `text` as a gnuplot single-quoted string (a quote in it doubled).
std::string gnuplot_quoted(const std::string& text);

}  // namespace gm::gmlog
