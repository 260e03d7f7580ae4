// The gnuplot scripts of gmreport's plots.
//
// Factor plots: one panel per table against its nominal values (gauss or
// hertz). Tables whose nominal values span decades (frequencies, range
// matching, reversibility) have a logarithmic axis; reversibility is drawn
// against the magnitude of its negative nominals. Two views:
// - deviation: each report's change from the first in ppm ((new - old) x
//   1e6), a line per report, the first the zero line; a step of a few
//   hundred ppm shows even where the factors zigzag by thousands;
// - overlay: the factors themselves, a line per report.
// A report draws only the tables it read: a probe table of a channel
// without a probe, or any table of an absent channel, is no line, and a
// panel without a line says why. A factor that is not finite leaves a gap.
// Legends sit below their panel, outside the data.
//
// Drift plots: one panel per table, each pair's change from the unload
// before in ppm against the unload time (what `gmreport history` lists
// under each unload: how far the factors moved between two calibrations;
// the first unload has none); a legend below the panel names the pairs
// that moved most, each with its largest change, the others are grey; the
// time ticks follow the span (date_axis.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gmreport/report.h"

namespace gm::gmreport {

enum class ImageFormat { kSvg, kPng };

// The format named by the file name's extension (".svg", ".png", any
// case), or nullopt for another name.
std::optional<ImageFormat> image_format(const std::string& path);

enum class FactorView { kDeviation, kOverlay };

// The view drawn when none is asked for: deviation for two or more
// reports of one channel (the drift of that channel), else overlay (one
// unload's channels side by side, which have no common reference).
FactorView default_view(const std::vector<Report>& reports);

// The script that draws every table of `reports` as panels of one image
// at `output`.
std::string factor_plot_script(const std::vector<Report>& reports, FactorView view,
                               ImageFormat format, const std::string& output);

// The script that draws each table of `reports` into its own SVG file,
// outputs[t] for table t, sized by the page that holds it.
std::string factor_panel_svg_script(const std::vector<Report>& reports, FactorView view,
                                    const std::vector<std::string>& outputs);

// One unload in a probe's history.
struct Calibration {
  CalibrationTime when;
  const Report* report;
};

// The ppm axis of a drift plot.
inline constexpr const char* kDriftAxisLabel = "change from the unload before (ppm)";

// How many pairs a drift panel names in its legend.
inline constexpr std::size_t kNamedPairs = 5;

// The script of the drift of `tables` (indexes) over `history` (not
// empty), in date order, into one image at `output`.
std::string drift_plot_script(const std::vector<Calibration>& history,
                              const std::vector<std::size_t>& tables, ImageFormat format,
                              const std::string& output);

}  // namespace gm::gmreport
