// The gnuplot scripts of gmreport's plots.
//
// Factor plots: one panel per table, factor against nominal value, one
// line per report with a legend, so calibrations of one channel laid over
// each other show the drift. Tables whose nominal values span decades
// (frequencies, range matching, reversibility) have a logarithmic axis;
// reversibility is drawn against the magnitude of its negative nominals.
// A factor that is not finite leaves a gap.
//
// Drift plots: one panel per table, each pair's change from the first
// calibration in ppm against the calibration date.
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

// The script that draws every table of `reports` as panels of one image
// at `output`.
std::string factor_plot_script(const std::vector<Report>& reports, ImageFormat format,
                               const std::string& output);

// The script that draws each table of `reports` into its own SVG file,
// outputs[t] for table t, sized by the page that holds it.
std::string factor_panel_svg_script(const std::vector<Report>& reports,
                                    const std::vector<std::string>& outputs);

// One calibration in a probe's history.
struct Calibration {
  CalibrationTime when;
  const Report* report;
};

// The script of the drift of `tables` (indexes) over `history`, in date
// order, into one image at `output`.
std::string drift_plot_script(const std::vector<Calibration>& history,
                              const std::vector<std::size_t>& tables, ImageFormat format,
                              const std::string& output);

}  // namespace gm::gmreport
