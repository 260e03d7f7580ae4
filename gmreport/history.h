// `gmreport history --probe=SERIAL`: every stored calibration of one
// probe in date order, and for each after the first the largest change
// of every table from the calibration before it.
//
//   probe HPT-4812A, serial 1042387: 2 calibrations
//   id 1  1990-05-14 09:05  channel 1  CHANNEL1.DAT
//   id 4  1991-05-20 10:00  channel 1  CHANNEL1.DAT
//     PROBE LINEARITY FACTORS                   +200 ppm at 30000.0
//     PROBE FREQUENCY FACTORS                      0 ppm
#pragma once

#include <string>
#include <vector>

#include "gmreport/archive.h"
#include "gmreport/report.h"

namespace gm::gmreport {

struct HistoryEntry {
  StoredReport stored;
  Report report;
};

// The largest change of table `table` from `before` to `after`:
// "+200 ppm at 30000.0", "0 ppm", or "not finite at 3.0" when a factor
// became or stopped being non-finite there.
std::string largest_change(const Report& before, const Report& after, std::size_t table);

// `entries` in date order; `tables` the indexes of the tables to show.
std::string history_text(const std::vector<HistoryEntry>& entries,
                         const std::vector<std::size_t>& tables);

}  // namespace gm::gmreport
