// `gmreport history`: every stored unload of one probe (its own tables:
// probe linearity and frequency), or of one meter channel (the meter's
// tables), by unload time, and for each after the first the largest
// change of every table from the unload before it. A probe's history says
// on which meter and channel each unload was made, a channel's which
// probe was on it, so a probe moved to another meter reads as a move, not
// as drift.
//
//   probe HPT-4812A, serial 1042387: 2 unloads, changes from the unload before
//   id 1  unloaded 1990-05-14T09:05:00+02:00  meter 7400-0815  channel 1  CHANNEL1.DAT
//   id 4  unloaded 1991-05-20T10:00:00+02:00  meter 7400-0815  channel 1  CHANNEL1.DAT
//     PROBE LINEARITY FACTORS                 +200 ppm at 30000.0
//     PROBE FREQUENCY FACTORS                 0 ppm
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gmreport/archive.h"
#include "gmreport/report.h"

namespace gm::gmreport {

struct HistoryEntry {
  StoredReport stored;
  Report report;
};

// Whose history: a probe's (probe_serial set) or a meter channel's.
struct HistorySubject {
  std::optional<std::string> probe_serial;
  std::string meter;
  int channel = 0;
};

// The largest change of one table between two unloads.
struct TableChange {
  enum Kind { kNone, kPpm, kNotFinite };
  Kind kind = kNone;   // kNone: no factor moved
  double ppm = 0;      // kPpm: the change in ppm of the nominal factor 1.0
  double nominal = 0;  // kPpm, kNotFinite: where
};

// The largest change of table `table` from `before` to `after`; a factor
// that became or stopped being non-finite outweighs any number.
TableChange largest_change(const Report& before, const Report& after, std::size_t table);
// "+200 ppm at 30000.0", "0 ppm", "not finite at 3.0".
std::string change_text(const TableChange& change);

// What the changes of a history are measured from, in its heading.
inline constexpr const char* kChangesFrom = "changes from the unload before";

// `entries` by unload time; `tables` the indexes of the tables to show.
std::string history_text(const HistorySubject& subject, const std::vector<HistoryEntry>& entries,
                         const std::vector<std::size_t>& tables);
// The same for scripts: one JSON object, the unloads in "unloads", each
// with its "changes" per table after the first.
std::string history_json(const HistorySubject& subject, const std::vector<HistoryEntry>& entries,
                         const std::vector<std::size_t>& tables);

}  // namespace gm::gmreport
