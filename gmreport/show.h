// The text of `gmreport show`: per report the channel, when it was
// unloaded (the report's DATE line) and the probe, and per table the
// number of pairs, the range of its factors, how many pairs at 1.000000
// it leaves out and every other pair, or "defaults only" for a table that
// holds the built-in values.
//
//   CHANNEL1.DAT: channel 1, unloaded 1990-05-14T09:05:00+02:00
//     probe HPT-4812A, serial 1042387
//     METER RANGE MATCHING FACTORS: 7 pairs, factors 0.997400 to 1.001290; 1 pair at 1.000000 ...
//           3.0 0.997400
//        ...
//     METER REVERSIBILITY FACTORS: 7 pairs, defaults only
#pragma once

#include <string>

#include "gmreport/report.h"

namespace gm::gmreport {

std::string show_text(const Report& report);

// "probe HPT-4812A, serial 1042387", "no probe connected" or "channel
// absent: no meter or probe data, every table at its defaults".
std::string channel_description(const Report& report);

}  // namespace gm::gmreport
