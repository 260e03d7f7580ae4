/*
 * Compares two reports and renders the result as text. compare_reports() collects callouts and,
 * table by table, the pairs that moved into a ReportChanges; diff_text() lays that out under a
 * heading for each report. diff_text() does not filter again and only prints the tolerance, so
 * both need the same value for its wording to be true.
 */
#include "gmreport/report_diff.h"

#include <cstdio>

#include "gmreport/archive_time.h"
#include "gmreport/factor_change.h"
#include "gmreport/show.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

std::string probe_text(const Report& report) {
  if (!report.probe_connected()) return "no probe connected";
  return printable(report.probe_model) + " serial " + report.probe_serial;
}

// %g drops trailing zeros: 50.0 gives "50" and 0.5 gives "0.5".
std::string tolerance_text(double tolerance_ppm) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", tolerance_ppm);
  return text;
}

// Text that fills the width is returned whole; without that test the unsigned subtraction would
// wrap round. "1.000000" at width 12 gets four leading blanks.
std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// One line of the change table; a long factor widens its own line only.
std::string columns(const std::string& nominal, const std::string& before, const std::string& after,
                    const std::string& ppm) {
  return "  " + right(nominal, 10) + "  " + right(before, 12) + "  " + right(after, 12) + "  " +
         right(ppm, 10) + "\n";
}

}  // namespace

ReportChanges compare_reports(const Report& before, const Report& after, double tolerance_ppm) {
  ReportChanges changes;
  // A callout does not end the comparison: the factors of two different probes are still set
  // against each other below.
  if (before.probe_model != after.probe_model || before.probe_serial != after.probe_serial) {
    changes.callouts.push_back("probe changed: " + probe_text(before) + " -> " + probe_text(after));
  }
  if (before.channel != after.channel) {
    changes.callouts.push_back("channel changed: " + std::to_string(before.channel) + " -> " +
                               std::to_string(after.channel));
  }
  for (std::size_t t = 0; t < kTableCount; ++t) {
    TableChanges table{t, {}};
    // Pairs are matched by position, so each table of after must hold at least as many as that of
    // before.
    for (std::size_t k = 0; k < before.tables[t].size(); ++k) {
      const Pair& b = before.tables[t][k];
      const Pair& a = after.tables[t][k];
      if (moved(b.factor, a.factor, tolerance_ppm)) {
        table.pairs.push_back({b.nominal, b.factor, a.factor, change_ppm(b.factor, a.factor)});
      }
    }
    // Unmoved tables are left out because any() takes an entry here as a change.
    if (!table.pairs.empty()) changes.tables.push_back(std::move(table));
  }
  return changes;
}

std::string diff_text(const Report& before, const Report& after, const ReportChanges& changes,
                      double tolerance_ppm) {
  if (!changes.any()) return "";
  auto heading = [](const char* mark, const Report& r) {
    return std::string(mark) + " " + r.file + ": channel " + std::to_string(r.channel) +
           ", unloaded " + unloaded_time(r.when) + ", " + channel_description(r) + "\n";
  };
  std::string text = heading("---", before) + heading("+++", after);
  for (const std::string& callout : changes.callouts) text += callout + "\n";
  const auto& layouts = table_layouts();
  for (const TableChanges& table : changes.tables) {
    const TableLayout& layout = layouts[table.table];
    text += std::string(layout.title) + ": " + std::to_string(table.pairs.size()) + " of " +
            std::to_string(layout.nominals.size()) + " pairs moved by more than " +
            tolerance_text(tolerance_ppm) + " ppm\n";
    text += columns("nominal", "old", "new", "change ppm");
    for (const PairChange& change : table.pairs) {
      // Factors appear as their report wrote them, so a non-finite one reads "nan" or "inf".
      text += columns(nominal_text(change.nominal), change.before.text, change.after.text,
                      ppm_text(change.ppm));
    }
  }
  return text;
}

}  // namespace gm::gmreport
