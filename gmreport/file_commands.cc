/*
 * Carries out show, export, diff, plot and html: each gathers its reports, hands them to the code
 * that formats or draws them, and sends the result out through emit() or draw(). A nonzero status
 * while reading ends the command, so nothing is written from an incomplete set of reports. show
 * and html also take stored reports, through reports_of(); the others read only the files named on
 * the line.
 */
#include "gmreport/file_commands.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "gmreport/archive_access.h"
#include "gmreport/command_output.h"
#include "gmreport/export_formats.h"
#include "gmreport/gnuplot.h"
#include "gmreport/html_page.h"
#include "gmreport/plots.h"
#include "gmreport/report_diff.h"
#include "gmreport/show.h"

namespace gm::gmreport {
namespace {

// A directory of our own for gnuplot's panels, removed on every way out.
class ScratchDirectory {
 public:
  // A failed mkdtemp() leaves path_ empty, which is how html() learns of it; error() has a meaning
  // only in that case.
  ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp() replaces the six X's in place, so it needs a
    // writable string.
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/gmreport.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    error_ = std::strerror(errno);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

// The reports of the files, then those stored under the --id's, each
// read from its stored bytes and named by its stored file name, as the
// file archive export writes would be.
int reports_of(const Invocation& in, std::vector<Report>* reports) {
  // Files come first, so the archive is not opened when one of them fails or when no id was given.
  if (int status = read_reports(in.operands, reports)) return status;
  if (in.ids.empty()) return 0;
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kRead, &status);
  if (!archive) return status;
  for (long long id : in.ids) {
    StoredReport stored;
    std::optional<Report> report;
    // Unlike read_reports(), this stops at the first id that fails. The dereference below relies
    // on stored_report() having filled in the report whenever it returns 0.
    if (int unread = stored_report(*archive, id, &stored, &report)) return unread;
    reports->push_back(std::move(*report));
  }
  return 0;
}

}  // namespace

int show(const Invocation& in) {
  std::vector<Report> reports;
  if (int status = reports_of(in, &reports)) return status;
  std::string text;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (i > 0) text += "\n";
    text += show_text(reports[i]);
  }
  return emit(std::nullopt, text);
}

int export_reports(const Invocation& in, CommandServices& s) {
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  // The format is dereferenced unchecked, so the parsed command line must already hold one.
  return emit(s.files, in.output,
              *in.format == ExportFormat::kJson ? json_export(reports) : csv_export(reports));
}

int diff(const Invocation& in) {
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  // Needs two operands from the command line; a status of 0 from read_reports() means that each
  // file gave one report, in order.
  ReportChanges changes = compare_reports(reports[0], reports[1], in.tolerance_ppm);
  if (int status =
          emit(std::nullopt, diff_text(reports[0], reports[1], changes, in.tolerance_ppm))) {
    return status;
  }
  // The status tells the result only once the text has been written; a failed write has already
  // returned its own status.
  return changes.any() ? 1 : 0;
}

int plot(const Invocation& in, CommandServices& s) {
  // The name is checked before any report is read, and the format found here is used for both the
  // script and draw().
  std::optional<ImageFormat> format = image_format(*in.output);
  if (!format) {
    say("plot draws an .svg or a .png file, not " + *in.output);
    return kExitUsage;
  }
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  FactorView view = in.view ? *in.view : default_view(reports);
  return draw(s, *in.output, *format, "Calibration factors", [&](const std::string& temporary) {
    return factor_plot_script(reports, view, *format, temporary);
  });
}

int html(const Invocation& in, CommandServices& s) {
  std::vector<Report> reports;
  if (int status = reports_of(in, &reports)) return status;
  // Lives until html() returns, so the panels are still there when they are read back below.
  ScratchDirectory scratch;
  if (scratch.path().empty()) {
    return fail({kExitCantCreate, "cannot create a temporary directory: " + scratch.error()});
  }
  std::vector<std::string> outputs;
  // One file per table, numbered by its index, so that panels later holds the drawings in table
  // order.
  for (std::size_t t = 0; t < kTableCount; ++t) {
    outputs.push_back(scratch.path() + "/panel" + std::to_string(t) + ".svg");
  }
  if (std::optional<Failure> failure = run_gnuplot(
          s.spawner,
          factor_panel_svg_script(reports, in.view ? *in.view : default_view(reports), outputs))) {
    return fail(*failure);
  }
  std::vector<std::string> panels;
  for (const std::string& output : outputs) panels.push_back(file_text(output));
  return emit(s.files, in.output, html_page(reports, panels));
}

}  // namespace gm::gmreport
