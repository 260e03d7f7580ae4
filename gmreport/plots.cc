#include "gmreport/plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>

#include "gmreport/date_axis.h"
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

// The axis label of a table's nominal values.
std::string nominal_label(const TableLayout& table) {
  std::string unit = table.unit;
  if (unit == "Hz") return "frequency (Hz)";
  if (std::string(table.name) == "chan_rev") return "negative field, magnitude (G)";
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

// A ppm range that holds 0 and spans 2 ppm at least.
std::pair<double, double> ppm_range(double low, double high) {
  auto range = padded(std::min(low, 0.0), std::max(high, 0.0), false);
  if (range.second - range.first < 2) range = {range.first - 1, range.second + 1};
  return range;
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

std::string block_name(std::size_t report, std::size_t table) {
  return "$r" + std::to_string(report) + "_" + std::to_string(table);
}

// The value drawn for pair k of report r in table t: the factor, or its
// change in ppm from the first report that read the table.
std::optional<double> plotted_value(const std::vector<Report>& reports, FactorView view,
                                    std::size_t r, std::size_t t, std::size_t k) {
  const Factor& factor = reports[r].tables[t][k].factor;
  if (view == FactorView::kOverlay) {
    return factor.finite() ? std::optional<double>(factor.value) : std::nullopt;
  }
  const Factor& first = reports[reports_that_read(reports, t).front()].tables[t][k].factor;
  return change_ppm(first, factor);
}

// Data blocks $r<report>_<table> of the tables each report read:
// "nominal value" lines, NaN for a gap.
std::string factor_data(const std::vector<Report>& reports, FactorView view) {
  std::string script;
  const auto& layouts = table_layouts();
  for (std::size_t t = 0; t < kTableCount; ++t) {
    for (std::size_t r : reports_that_read(reports, t)) {
      script += block_name(r, t) + " << EOD\n";
      for (std::size_t k = 0; k < reports[r].tables[t].size(); ++k) {
        std::optional<double> value = plotted_value(reports, view, r, t, k);
        script += number(plotted_nominal(layouts[t], reports[r].tables[t][k].nominal)) + " " +
                  (value ? number(*value) : "NaN") + "\n";
      }
      script += "EOD\n";
    }
  }
  return script;
}

// Why a table has no line: no report read it.
std::string unread_reason(const std::vector<Report>& reports) {
  for (const Report& report : reports) {
    if (channel_state(report) != ChannelState::kAbsent) return "no probe connected: no factors";
  }
  return "channel absent: no factors";
}

std::string factor_panel(const std::vector<Report>& reports, FactorView view, std::size_t t) {
  const TableLayout& table = table_layouts()[t];
  std::vector<std::size_t> lines = reports_that_read(reports, t);
  double x_low = INFINITY, x_high = -INFINITY, y_low = INFINITY, y_high = -INFINITY;
  for (double nominal : table.nominals) {
    x_low = std::min(x_low, plotted_nominal(table, nominal));
    x_high = std::max(x_high, plotted_nominal(table, nominal));
  }
  for (std::size_t r : lines) {
    for (std::size_t k = 0; k < table.nominals.size(); ++k) {
      if (std::optional<double> value = plotted_value(reports, view, r, t, k)) {
        y_low = std::min(y_low, *value);
        y_high = std::max(y_high, *value);
      }
    }
  }
  bool deviation = view == FactorView::kDeviation;
  if (y_low > y_high) y_low = y_high = deviation ? 0.0 : 1.0;  // nothing finite: an empty panel
  auto [x0, x1] = padded(x_low, x_high, table.log_scale);
  auto [y0, y1] = deviation ? ppm_range(y_low, y_high) : padded(y_low, y_high, false);
  std::string script = "set title " + gnuplot_string(table.title) + "\n";
  script += "set xlabel " + gnuplot_string(nominal_label(table)) + "\n";
  script += deviation ? "set ylabel 'change from the first (ppm)'\nset format y '%+g'\n"
                      : "set ylabel 'factor'\nset format y '%.6f'\n";
  script += table.log_scale ? "set logscale x\n" : "unset logscale x\n";
  script += "set xrange [" + number(x0) + ":" + number(x1) + "]\n";
  script += "set yrange [" + number(y0) + ":" + number(y1) + "]\n";
  if (lines.empty()) {
    script += "set label 1 " + gnuplot_string(unread_reason(reports)) +
              " at graph 0.5, graph 0.5 center\nplot NaN notitle\nunset label 1\n";
    return script;
  }
  script += "plot ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t r = lines[i];
    std::string legend = unload_label(reports[r]);
    if (deviation && i == 0) legend += " (the first)";
    if (i > 0) script += ", \\\n     ";
    script += block_name(r, t) + " using 1:2 with linespoints lt " + std::to_string(r + 1) +
              " lw 1.5 pt 7 ps 0.6 title " + gnuplot_string(legend);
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
    "set datafile missing 'NaN'\n";

// Below the panel, outside the data, one entry a line.
const char* kKeyBelow = "set key outside below left Left reverse maxcols 1 font ',8'\n";

std::string factor_script_body(const std::vector<Report>& reports, FactorView view) {
  return kCommon + std::string(kKeyBelow) + factor_data(reports, view);
}

// The change of pair k of table t at unload i of `history` from the
// unload before it, in ppm; none for the first unload or a factor that is
// not a number.
std::optional<double> step_ppm(const std::vector<Calibration>& history, std::size_t i,
                               std::size_t t, std::size_t k) {
  if (i == 0) return std::nullopt;
  return change_ppm(history[i - 1].report->tables[t][k].factor,
                    history[i].report->tables[t][k].factor);
}

// The largest change of each pair of table t from one unload to the next
// over `history` in ppm, by size with its sign; 0 for a pair that never
// moved or has no number.
std::vector<double> largest_changes(const std::vector<Calibration>& history, std::size_t t) {
  std::vector<double> largest(table_layouts()[t].nominals.size(), 0.0);
  for (std::size_t k = 0; k < largest.size(); ++k) {
    for (std::size_t i = 1; i < history.size(); ++i) {
      std::optional<double> ppm = step_ppm(history, i, t, k);
      if (ppm && std::fabs(*ppm) > std::fabs(largest[k])) largest[k] = *ppm;
    }
  }
  return largest;
}

// The pairs to name: those that moved, the largest change first (the
// earlier pair first among equals), kNamedPairs at most.
std::vector<std::size_t> named_pairs(const std::vector<double>& largest) {
  std::vector<std::size_t> order(largest.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(largest[a]) > std::fabs(largest[b]);
  });
  std::vector<std::size_t> named;
  for (std::size_t k : order) {
    if (named.size() == kNamedPairs || largest[k] == 0) break;
    named.push_back(k);
  }
  return named;
}

std::string drift_panel(const std::vector<Calibration>& history, std::size_t t,
                        std::pair<double, double> range) {
  const TableLayout& table = table_layouts()[t];
  std::vector<double> largest = largest_changes(history, t);
  std::vector<std::size_t> named = named_pairs(largest);
  std::string block = "$t" + std::to_string(t);
  std::string script = "set yrange [" + number(range.first) + ":" + number(range.second) + "]\n";
  script += "set title " + gnuplot_string(table.title) + "\n";
  // The grey pairs first, under the named ones; the key is inverted so
  // that it lists the largest change first and "other pairs" last.
  std::vector<std::string> plots;
  bool other_titled = false;
  for (std::size_t k = 0; k < table.nominals.size(); ++k) {
    if (std::find(named.begin(), named.end(), k) != named.end()) continue;
    std::string title = other_titled ? "notitle" : "title 'other pairs'";
    other_titled = true;
    plots.push_back(block + " index " + std::to_string(k) +
                    " using 1:2 with linespoints lc rgb '#b8b8b8' lw 1 pt 7 ps 0.5 " + title);
  }
  for (std::size_t i = named.size(); i-- > 0;) {
    std::size_t k = named[i];
    std::string legend =
        nominal_text(table.nominals[k]) + " " + table.unit + " (" + ppm_text(largest[k]) + " ppm)";
    plots.push_back(block + " index " + std::to_string(k) + " using 1:2 with linespoints lt " +
                    std::to_string(i + 1) + " lw 1.5 pt 7 ps 1 title " + gnuplot_string(legend));
  }
  script += "plot ";
  for (std::size_t i = 0; i < plots.size(); ++i) {
    script += (i > 0 ? ", \\\n     " : "") + plots[i];
  }
  return script + "\n";
}

// The time axis: its range and ticks, labelled by date_axis.
std::string time_axis(const std::vector<Calibration>& history) {
  DateAxis axis =
      date_axis(clock_seconds(history.front().when), clock_seconds(history.back().when));
  std::string script = "set xrange [" + std::to_string(axis.low) + ":" + std::to_string(axis.high) +
                       "]\nset xtics rotate by -30 (";
  for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
    script += (i > 0 ? ", " : "") + gnuplot_string(axis.ticks[i].label) + " " +
              std::to_string(axis.ticks[i].at);
  }
  return script + ")\nunset mxtics\nset xlabel 'unloaded' offset 0,-1.5\n";
}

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

FactorView default_view(const std::vector<Report>& reports) {
  if (reports.size() < 2) return FactorView::kOverlay;
  for (const Report& report : reports) {
    if (report.channel != reports.front().channel) return FactorView::kOverlay;
  }
  return FactorView::kDeviation;
}

std::string factor_plot_script(const std::vector<Report>& reports, FactorView view,
                               ImageFormat format, const std::string& output) {
  std::string script = "reset\n" + terminal(format, 1500, 1700);
  script += "set output " + gnuplot_string(output) + "\n";
  script += factor_script_body(reports, view);
  script += "set multiplot layout 4,3\n";
  for (std::size_t t = 0; t < kTableCount; ++t) script += factor_panel(reports, view, t);
  script += "unset multiplot\nset output\n";
  return script;
}

std::string factor_panel_svg_script(const std::vector<Report>& reports, FactorView view,
                                    const std::vector<std::string>& outputs) {
  // No fixed size in the file: the page scales each panel to its column.
  // Printed across the page's width (186 mm for 640 units), 11 units are
  // 9 pt: the key too, which the image's own 8 would shrink to 6.5. Wide
  // and low, so that a table of 39 rows fits below it on a page.
  std::string script =
      "reset\nset terminal svg size 640,260 dynamic noenhanced font 'sans,11' "
      "background rgb 'white'\n";
  script += factor_script_body(reports, view);
  script += "set key font ',11'\n";
  for (std::size_t t = 0; t < kTableCount && t < outputs.size(); ++t) {
    script += "set output " + gnuplot_string(outputs[t]) + "\n";
    script += factor_panel(reports, view, t);
  }
  return script + "set output\n";
}

std::string drift_plot_script(const std::vector<Calibration>& history,
                              const std::vector<std::size_t>& tables, ImageFormat format,
                              const std::string& output) {
  const auto& layouts = table_layouts();
  int columns = static_cast<int>(std::min<std::size_t>(tables.size(), 3));
  int rows = static_cast<int>((tables.size() + static_cast<std::size_t>(columns) - 1) /
                              static_cast<std::size_t>(columns));
  std::string script =
      "reset\n" + terminal(format, columns == 1 ? 900 : 1800, columns == 1 ? 640 : 500 * rows);
  script += "set output " + gnuplot_string(output) + "\n";
  script += kCommon;
  script += "set format y '%+g'\n";
  // Below the panel: a key to the right of the panel on the page's right
  // edge was cut off there.
  script += "set key outside below left invert Left reverse maxcols 1 font ',8'\n";
  script += time_axis(history);
  // One block per table: for each pair, "seconds ppm" lines, pairs apart
  // by two blank lines so `index` picks one.
  std::vector<std::pair<double, double>> ranges;
  for (std::size_t t : tables) {
    double y_low = 0, y_high = 0;
    script += "$t" + std::to_string(t) + " << EOD\n";
    for (std::size_t k = 0; k < layouts[t].nominals.size(); ++k) {
      for (std::size_t i = 0; i < history.size(); ++i) {
        std::optional<double> ppm = step_ppm(history, i, t, k);
        if (ppm) {
          y_low = std::min(y_low, *ppm);
          y_high = std::max(y_high, *ppm);
        }
        script += std::to_string(clock_seconds(history[i].when)) + " " +
                  (ppm ? number(*ppm) : "NaN") + "\n";
      }
      script += "\n\n";
    }
    script += "EOD\n";
    ranges.push_back(ppm_range(y_low, y_high));
  }
  script += "set ylabel " + gnuplot_string(kDriftAxisLabel) + "\n";
  if (tables.size() > 1) {
    script += "set multiplot layout " + std::to_string(rows) + "," + std::to_string(columns) + "\n";
  }
  for (std::size_t i = 0; i < tables.size(); ++i)
    script += drift_panel(history, tables[i], ranges[i]);
  if (tables.size() > 1) script += "unset multiplot\n";
  return script + "set output\n";
}

}  // namespace gm::gmreport
