// `gmreport diff OLD NEW`: what changed between two calibrations of a
// channel. A change of probe (model or serial) or of channel is called out
// first; then, per table, every pair whose factor moved by more than the
// tolerance, with the old and new factors and the change in ppm.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gmreport/report.h"

namespace gm::gmreport {

struct PairChange {
  double nominal;
  Factor before, after;
  std::optional<double> ppm;  // nullopt when either factor is not finite
};

struct TableChanges {
  std::size_t table;
  std::vector<PairChange> pairs;
};

struct ReportChanges {
  std::vector<std::string> callouts;  // "probe changed: ...", "channel changed: ..."
  std::vector<TableChanges> tables;   // only tables with a pair that moved
  bool any() const { return !callouts.empty() || !tables.empty(); }
};

ReportChanges compare_reports(const Report& before, const Report& after, double tolerance_ppm);

// The text shown: nothing when there is no change.
std::string diff_text(const Report& before, const Report& after, const ReportChanges& changes,
                      double tolerance_ppm);

}  // namespace gm::gmreport
