/*
 * Builds the text history of one probe: a heading from the last entry, then a line per calibration
 * with the largest change in each chosen table since the entry before it. The entries must already
 * be in calibration order, as neighbours are compared as they stand.
 */
#include "gmreport/history.h"

#include <cmath>

#include "gmreport/factor_change.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {

std::string largest_change(const Report& before, const Report& after, std::size_t table) {
  const Pair* largest = nullptr;
  double largest_ppm = 0;
  // Pairs are matched by position, so both reports need the same number of pairs in this table.
  for (std::size_t k = 0; k < before.tables[table].size(); ++k) {
    const Pair& b = before.tables[table][k];
    const Pair& a = after.tables[table][k];
    std::optional<double> ppm = change_ppm(b.factor, a.factor);
    if (!ppm) {
      // A factor that became (or stopped being) a non-number outweighs any number.
      if (moved(b.factor, a.factor, 0)) return "not finite at " + nominal_text(b.nominal);
      continue;
    }
    // Compares sizes but keeps the sign: -300 beats +200. On a tie the earlier pair stays, and if
    // nothing changed `largest` remains null.
    if (std::fabs(*ppm) > std::fabs(largest_ppm)) {
      largest_ppm = *ppm;
      largest = &b;
    }
  }
  if (largest == nullptr) return "0 ppm";
  return ppm_text(largest_ppm) + " ppm at " + nominal_text(largest->nominal);
}

std::string history_text(const std::vector<HistoryEntry>& entries,
                         const std::vector<std::size_t>& tables) {
  if (entries.empty()) return "";
  const Report& latest = entries.back().report;
  std::string text = "probe " + printable(latest.probe_model) + ", serial " + latest.probe_serial +
                     ": " + std::to_string(entries.size()) +
                     (entries.size() == 1 ? " calibration\n" : " calibrations\n");
  const auto& layouts = table_layouts();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HistoryEntry& entry = entries[i];
    text += "id " + std::to_string(entry.stored.id) + "  " + entry.report.when.text() +
            "  channel " + std::to_string(entry.report.channel) + "  " +
            printable(entry.stored.file_name);
    if (entry.report.probe_model != latest.probe_model) {
      text += "  (model " + printable(entry.report.probe_model) + ")";
    }
    text += "\n";
    // The first calibration has nothing before it to compare with.
    if (i == 0) continue;
    for (std::size_t t : tables) {
      std::string title = layouts[t].title;
      std::string change = largest_change(entries[i - 1].report, entry.report, t);
      std::size_t width = 40;
      // Pads titles to 40 columns, so a 23-character title gets 17 spaces; a longer one still gets
      // one.
      text += "  " + title + std::string(title.size() < width ? width - title.size() : 1, ' ') +
              change + "\n";
    }
  }
  return text;
}

}  // namespace gm::gmreport
