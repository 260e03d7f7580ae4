/*
 * Composes gnuplot scripts as text; nothing is run here. Each script sets a terminal and the
 * shared settings of kCommon, defines its data inline in named blocks, and then plots from those
 * blocks, so a block must come before the panel that reads it. The two factor scripts share
 * factor_data and factor_panel and differ in whether the panels go into one image or into a file
 * each. The drift script makes its own blocks of ppm changes against the first calibration. The
 * closing "set output" makes gnuplot finish and close the last file.
 */
#include "gmreport/plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "gmreport/factor_change.h"
#include "gmreport/gnuplot.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

// Nine significant digits keep the sixth decimal of a factor near 1: 1.000001 comes out whole, and
// 3000000 without an exponent.
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The axis unit of a table's nominal values.
const char* nominal_label(const TableLayout& table) {
  std::string name = table.name;
  if (name == "probe_freq" || name == "chan_freq") return "frequency (Hz)";
  if (name == "chan_rev") return "negative field, magnitude (G)";
  return "field (G)";
}

// A logarithmic axis has no place for negative values, so -300 is drawn at 300. Linear tables keep
// the sign, which lets probe linearity show both field directions.
double plotted_nominal(const TableLayout& table, double nominal) {
  return table.log_scale ? std::fabs(nominal) : nominal;
}

// A range around [low, high] with a margin, never empty (gnuplot warns
// about an empty range and widens it by its own rule).
std::pair<double, double> padded(double low, double high, bool log_scale) {
  // On a logarithmic axis the margin is a ratio: 3 to 3000000 becomes 2 to 4500000. Subtracting 6
  // % of the span would take the low end below zero. Both ends must be positive.
  if (log_scale) return {low / 1.5, high * 1.5};
  double span = high - low;
  // When both ends are equal the margin comes from the value itself, with a floor of 0.0001: a
  // table full of 1.0 gets the range 0.9999 to 1.0001.
  double margin = span > 0 ? span * 0.06 : std::max(std::fabs(high) * 1e-4, 1e-4);
  return {low - margin, high + margin};
}

// The noenhanced option makes gnuplot print characters such as _ and ^ literally, so a file name
// in a legend is not read as markup.
std::string terminal(ImageFormat format, int width, int height) {
  std::string size = std::to_string(width) + "," + std::to_string(height);
  if (format == ImageFormat::kPng) {
    return "set terminal pngcairo size " + size +
           " noenhanced font 'sans,9' background rgb 'white'\n";
  }
  return "set terminal svg size " + size +
         " fixed noenhanced font 'sans,11' background rgb 'white'\n";
}

// Data blocks $r<report>_<table>: "nominal factor" lines, NaN for a
// factor that is not finite.
std::string factor_data(const std::vector<Report>& reports) {
  std::string script;
  const auto& layouts = table_layouts();
  for (std::size_t r = 0; r < reports.size(); ++r) {
    for (std::size_t t = 0; t < kTableCount; ++t) {
      // Report 0 and table 3 give the block $r0_3. factor_panel builds the same name, so the two
      // must change together.
      script += "$r" + std::to_string(r) + "_" + std::to_string(t) + " << EOD\n";
      for (const Pair& pair : reports[r].tables[t]) {
        script += number(plotted_nominal(layouts[t], pair.nominal)) + " " +
                  (pair.factor.finite() ? number(pair.factor.value) : "NaN") + "\n";
      }
      script += "EOD\n";
    }
  }
  return script;
}

std::string legend(const Report& report) { return report.file + " (" + report.when.text() + ")"; }

std::string factor_panel(const std::vector<Report>& reports, std::size_t t) {
  const TableLayout& table = table_layouts()[t];
  // The limits start inverted so that the first value replaces them. The x range comes from the
  // layout, the y range from the finite factors of all reports, so every line fits on the one
  // scale.
  double x_low = INFINITY, x_high = -INFINITY, y_low = INFINITY, y_high = -INFINITY;
  for (double nominal : table.nominals) {
    x_low = std::min(x_low, plotted_nominal(table, nominal));
    x_high = std::max(x_high, plotted_nominal(table, nominal));
  }
  for (const Report& report : reports) {
    for (const Pair& pair : report.tables[t]) {
      if (!pair.factor.finite()) continue;
      y_low = std::min(y_low, pair.factor.value);
      y_high = std::max(y_high, pair.factor.value);
    }
  }
  if (y_low > y_high) y_low = y_high = 1.0;  // nothing finite: an empty panel around 1
  auto [x0, x1] = padded(x_low, x_high, table.log_scale);
  auto [y0, y1] = padded(y_low, y_high, false);
  std::string script = "set title " + gnuplot_string(table.title) + "\n";
  script += "set xlabel " + gnuplot_string(nominal_label(table)) + "\n";
  script += "set ylabel 'factor'\n";
  // Settings last from panel to panel, so a linear table has to switch off the logarithmic axis
  // left by the one before it.
  script += table.log_scale ? "set logscale x\n" : "unset logscale x\n";
  script += "set xrange [" + number(x0) + ":" + number(x1) + "]\n";
  script += "set yrange [" + number(y0) + ":" + number(y1) + "]\n";
  script += "plot ";
  for (std::size_t r = 0; r < reports.size(); ++r) {
    // The comma and backslash carry the plot command on to the next line, which makes all reports
    // curves of a single plot.
    if (r > 0) script += ", \\\n     ";
    script += "$r" + std::to_string(r) + "_" + std::to_string(t) +
              " using 1:2 with linespoints lw 1.5 pt 7 ps 0.6 title " +
              gnuplot_string(legend(reports[r]));
  }
  return script + "\n";
}

// Eight distinct colours, repeated: no black or grey line that could pass
// for an axis, no yellow that fades into the page.
const char* kCommon =
    "set linetype 1 lc rgb '#1f77b4'\nset linetype 2 lc rgb '#d62728'\n"
    "set linetype 3 lc rgb '#2ca02c'\nset linetype 4 lc rgb '#9467bd'\n"
    "set linetype 5 lc rgb '#ff7f0e'\nset linetype 6 lc rgb '#17becf'\n"
    "set linetype 7 lc rgb '#8c564b'\nset linetype 8 lc rgb '#e377c2'\n"
    "set linetype cycle 8\n"
    "set encoding utf8\n"
    "set grid\n"
    "set key top left font ',8' opaque\n"
    "set datafile missing 'NaN'\n"
    "set format y '%.6f'\n";

}  // namespace

// Only the end of the name counts: "A.SVG" is SVG, "a.svg.txt" is neither. The characters pass
// through unsigned char because tolower is undefined for negative values.
std::optional<ImageFormat> image_format(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.ends_with(".svg")) return ImageFormat::kSvg;
  if (lower.ends_with(".png")) return ImageFormat::kPng;
  return std::nullopt;
}

std::string factor_plot_script(const std::vector<Report>& reports, ImageFormat format,
                               const std::string& output) {
  std::string script = "reset\n" + terminal(format, 1500, 1700);
  script += "set output " + gnuplot_string(output) + "\n";
  script += kCommon;
  script += factor_data(reports);
  // Four rows of three panels hold exactly the twelve tables; a further table would need a larger
  // grid.
  script += "set multiplot layout 4,3\n";
  for (std::size_t t = 0; t < kTableCount; ++t) script += factor_panel(reports, t);
  script += "unset multiplot\nset output\n";
  return script;
}

std::string factor_panel_svg_script(const std::vector<Report>& reports,
                                    const std::vector<std::string>& outputs) {
  // No fixed size in the file: the page scales each panel to its column.
  std::string script =
      "reset\nset terminal svg size 640,400 dynamic noenhanced font 'sans,11' "
      "background rgb 'white'\n";
  script += kCommon;
  script += factor_data(reports);
  // A shorter list of outputs draws only that many tables. Each new output name closes the file
  // before it.
  for (std::size_t t = 0; t < kTableCount && t < outputs.size(); ++t) {
    script += "set output " + gnuplot_string(outputs[t]) + "\n";
    script += factor_panel(reports, t);
  }
  return script + "set output\n";
}

// The history must hold at least one calibration, with valid report pointers: the first is the
// reference for every change, and the first and last dates set the time axis.
std::string drift_plot_script(const std::vector<Calibration>& history,
                              const std::vector<std::size_t>& tables, ImageFormat format,
                              const std::string& output) {
  const auto& layouts = table_layouts();
  int columns = tables.size() == 1 ? 1 : 3;
  // Rounds up to full rows: 12 tables give (12 + 2) / 3 = 4 rows and a height of 1700, 4 tables
  // give 2 rows and 850.
  int rows = static_cast<int>((tables.size() + static_cast<std::size_t>(columns) - 1) /
                              static_cast<std::size_t>(columns));
  std::string script =
      "reset\n" + terminal(format, columns == 1 ? 900 : 1500, columns == 1 ? 600 : 425 * rows);
  script += "set output " + gnuplot_string(output) + "\n";
  script += kCommon;
  // Replaces the six-decimal format of kCommon with signed ppm values, so it must come after it.
  script += "set format y '%+g'\n";
  // The time format has to match CalibrationTime::iso(). Its T in place of a blank keeps the date
  // in one column of the data.
  script += "set xdata time\nset timefmt '%Y-%m-%dT%H:%M'\nset format x '%Y-%m'\n";
  script += "set xtics rotate by -30\n";
  // One block per table: for each pair, "date ppm" lines, pairs apart by
  // two blank lines so `index` picks one.
  std::vector<std::pair<double, double>> ranges;
  for (std::size_t t : tables) {
    // Starting both limits at 0 keeps the zero line, where every drift curve begins, inside the
    // panel.
    double y_low = 0, y_high = 0;
    script += "$t" + std::to_string(t) + " << EOD\n";
    for (std::size_t k = 0; k < layouts[t].nominals.size(); ++k) {
      const Factor& first = history.front().report->tables[t][k].factor;
      for (const Calibration& c : history) {
        // A change without a ppm value is left out of the range but still writes a line, with the
        // NaN that kCommon declares as missing.
        std::optional<double> ppm = change_ppm(first, c.report->tables[t][k].factor);
        if (ppm) {
          y_low = std::min(y_low, *ppm);
          y_high = std::max(y_high, *ppm);
        }
        script += c.when.iso() + " " + (ppm ? number(*ppm) : "NaN") + "\n";
      }
      script += "\n\n";
    }
    script += "EOD\n";
    auto range = padded(y_low, y_high, false);
    // Keeps tiny changes from filling the panel. With no change at all padded gives -0.0001 to
    // 0.0001, which is less than 2 ppm wide and becomes -1.0001 to 1.0001.
    if (range.second - range.first < 2) range = {range.first - 1, range.second + 1};
    ranges.push_back(range);
  }
  // A day either side at least, so one calibration still has an axis.
  script += "t_first = strptime('%Y-%m-%dT%H:%M', '" + history.front().when.iso() + "')\n";
  script += "t_last = strptime('%Y-%m-%dT%H:%M', '" + history.back().when.iso() + "')\n";
  // The pad is in seconds, as strptime returns them: calibrations 400 days apart get 20 days on
  // either side, and 86400 is the floor of one day.
  script += "pad = (t_last - t_first) * 0.05\nif (pad < 86400) pad = 86400\n";
  script += "set xrange [t_first - pad : t_last + pad]\n";
  script += "set ylabel 'change from the first (ppm)'\nset xlabel 'calibration'\n";
  // A single table is drawn without multiplot; the unset at the end depends on the same test.
  if (tables.size() > 1) {
    script += "set multiplot layout " + std::to_string(rows) + "," + std::to_string(columns) + "\n";
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    std::size_t t = tables[i];
    const TableLayout& table = layouts[t];
    // The ranges are stored in the order of the requested tables, so they are indexed by i and not
    // by the table number t.
    script += "set yrange [" + number(ranges[i].first) + ":" + number(ranges[i].second) + "]\n";
    script += "set title " + gnuplot_string(table.title) + "\n";
    // A legend of 39 nominal values would hide the lines.
    script += table.nominals.size() > 11 ? "unset key\n" : "set key outside right font ',8'\n";
    script += "plot ";
    for (std::size_t k = 0; k < table.nominals.size(); ++k) {
      if (k > 0) script += ", \\\n     ";
      // The index counts the groups parted by two blank lines, so this loop must visit the pairs
      // in the order in which the data block was written.
      script += "$t" + std::to_string(t) + " index " + std::to_string(k) +
                " using 1:2 with linespoints pt 7 ps 0.5 title " +
                gnuplot_string(nominal_text(table.nominals[k]));
    }
    script += "\n";
  }
  if (tables.size() > 1) script += "unset multiplot\n";
  return script + "set output\n";
}

}  // namespace gm::gmreport
