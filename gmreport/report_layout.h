// The layout of a channel report: the twelve factor tables in the order
// the file lists them, each with its section title, the field width of
// its nominal values and the nominal value of every pair.
//
// A report lists, for one channel of the meter, every table as a titled
// section of pair lines "NOMINAL FACTOR": the nominal value right-aligned
// with one decimal in a field of `nominal_width` characters (a longer
// value fills its line from the first column), one blank, and the factor
// with six decimals. The nominal values are built into the meter's
// software; only the factors come from the meter and probe EEPROMs.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace gm::gmreport {

inline constexpr std::size_t kTableCount = 12;

struct TableLayout {
  const char* name;                  // "probe_lin", the name used in exports and options
  const char* title;                 // "PROBE LINEARITY FACTORS", the section title in the file
  int nominal_width;                 // 8, 9 or 10
  std::span<const double> nominals;  // pair 0 first, as decimals
  bool log_scale;                    // nominals spanning decades: plotted on a logarithmic axis
  const char* unit;                  // of the nominal values: "G" (field) or "Hz" (frequency)
};

// The twelve tables, in file order.
const std::array<TableLayout, kTableCount>& table_layouts();

// The index of the table called `name` ("chan_lin3"), or -1.
int table_index(const std::string& name);

// The nominal value of pair `pair` of `table` as the file writes it: the
// single-precision value nearest the decimal, "%*.1f" in the table's
// width (" 30000.0", "      -3.0").
std::string nominal_field(const TableLayout& table, std::size_t pair);

// The same without the leading blanks ("30000.0", "-3.0").
std::string nominal_text(double nominal);

// The number of lines of every report: three header lines, an empty line,
// twelve titles each with an empty line after it, an empty line before
// every title but the first, and one line per pair.
inline constexpr int kReportLines = 226;

}  // namespace gm::gmreport
