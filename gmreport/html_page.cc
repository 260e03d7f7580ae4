/*
 * Builds the calibration page as one string: the head with its style, the contents links, a table
 * of the reports, then a section for each table. A section picks the reports that have factors in
 * its table, sets the plot from `panels` beside their columns and names the remaining reports in a
 * note. The layout's name serves both as the section's id and as the link target in the contents,
 * so the two stay in step. Each plot's ids get a prefix of their own because all plots end up in
 * one document.
 */
#include "gmreport/html_page.h"

#include "gmreport/archive_time.h"
#include "gmreport/gnuplot.h"
#include "gmreport/show.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

// On screen a contents line and plots beside their tables as room allows;
// on paper (A4) no contents, a table never split across pages, its plot
// across the page's width above it, so that its texts print at 9 pt
// (beside the table, 95 mm wide, its legends came out at 4 pt), and the
// first section on the first page below the header table, and the
// shading printed.
const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.6em; }
th { font-weight: normal; background: #f2f2f2; }
td.number { text-align: right; font-family: monospace; }
th.number { text-align: right; white-space: nowrap; }
.moved { background: #fff3cd; }
section { margin-top: 2em; }
div.panel { display: flex; flex-wrap: wrap; gap: 1.5em; align-items: flex-start; }
figure.plot { margin: 0; flex: 1 1 560px; max-width: 960px; }
figure.plot svg { width: 100%; height: auto; display: block; }
p.unread { font-style: italic; }
nav a { margin-right: 1.2em; white-space: nowrap; font-size: 0.9em; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; font-size: 9pt; }
  nav { display: none; }
  h1 { font-size: 14pt; margin: 0 0 0.4em; }
  h2 { font-size: 11pt; margin: 0 0 0.3em; }
  section { margin-top: 0; padding-top: 0.8em; break-inside: avoid; page-break-inside: avoid; }
  div.panel { gap: 1em; }
  figure.plot { flex: 0 0 100%; max-width: 100%; }
  table { margin: 0 0 0.5em; }
  table.pairs th, table.pairs td { font-size: 7.5pt; padding: 0 0.4em; line-height: 1.1; }
  * { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)";

// The search goes on behind the inserted text, so `to` may contain `from`: id=' becoming id='p0-
// would otherwise be found again without end. `from` must not be empty, as an empty text is found
// at every position.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Lists every report in the order given, also those with no factors in some tables; the columns
// further down keep that order.
std::string header_table(const std::vector<Report>& reports) {
  std::string html =
      "<table class=\"reports\">\n<tr><th>file</th><th>channel</th><th>unloaded</th>"
      "<th>probe</th></tr>\n";
  for (const Report& r : reports) {
    html += "<tr><td>" + html_escape(r.file) + "</td><td class=\"number\">" +
            std::to_string(r.channel) + "</td><td>" + unloaded_time(r.when) + "</td><td>" +
            html_escape(channel_description(r)) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

// A report's column heading: channel, probe serial, unload time.
std::string column_heading(const Report& r) {
  std::string probe = r.probe_connected() ? "probe " + html_escape(r.probe_serial) : "no probe";
  return "<th class=\"number\">channel " + std::to_string(r.channel) + "<br>" + probe +
         "<br>unloaded " + unloaded_time(r.when) + "</th>";
}

// `columns` holds indexes into `reports`, and `t` picks the table. Factors are looked up by row
// number, so each report in `columns` needs one for every nominal of the layout; section() passes
// only reports that read the table.
std::string pair_table(const std::vector<Report>& reports, const std::vector<std::size_t>& columns,
                       std::size_t t) {
  const TableLayout& layout = table_layouts()[t];
  std::string html = std::string("<table class=\"pairs\">\n<tr><th class=\"number\">nominal (") +
                     layout.unit + ")</th>";
  for (std::size_t r : columns) html += column_heading(reports[r]);
  html += "</tr>\n";
  for (std::size_t k = 0; k < layout.nominals.size(); ++k) {
    html += "<tr><td class=\"number\">" + nominal_text(layout.nominals[k]) + "</td>";
    for (std::size_t r : columns) {
      const Factor& factor = reports[r].tables[t][k].factor;
      // A factor off its default gets the class "number moved", which the style shades. The
      // report's own text is shown, not a number formatted anew.
      html += std::string("<td class=\"number") + (factor.is_default() ? "" : " moved") + "\">" +
              html_escape(factor.text) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

// The reports that have no factors in table t, said in a line.
std::string unread_note(const std::vector<Report>& reports, std::size_t t) {
  std::string names;
  for (const Report& r : reports) {
    // Reports with factors are left out, so when every report read the table the note is empty and
    // no paragraph is written.
    if (table_read(r, t)) continue;
    // The separator comes only before the second and later names: "channel 1 unloaded ..., no
    // probe connected; channel 2 unloaded ..., channel absent".
    names += (names.empty() ? "" : "; ") + std::string("channel ") + std::to_string(r.channel) +
             " unloaded " + unloaded_time(r.when) + ", " +
             (channel_state(r) == ChannelState::kAbsent ? "channel absent" : "no probe connected");
  }
  return names.empty() ? "" : "<p class=\"unread\">No factors read (" + names + ").</p>\n";
}

std::string section(const std::vector<Report>& reports, const std::vector<std::string>& panels,
                    std::size_t t) {
  const TableLayout& layout = table_layouts()[t];
  std::string html =
      std::string("<section id=\"") + layout.name + "\">\n<h2>" + layout.title + "</h2>\n";
  std::vector<std::size_t> columns = reports_that_read(reports, t);
  // With no report to show, both plot and table are left out and the note stands alone under the
  // heading.
  if (!columns.empty()) {
    html += "<div class=\"panel\">\n";
    // `panels` may hold fewer plots than there are tables; a table without one is shown by itself.
    if (t < panels.size()) {
      // The id prefix is appended, not added to a literal: GCC 12's false
      // -Wrestrict at -O3 trips on "p" + std::string&&.
      std::string prefix = "p";
      prefix += std::to_string(t);
      prefix += '-';
      // The image's title is replaced by the table's, so hovering over the plot names the table.
      // For table 3 the prefix is "p3-".
      html += "<figure class=\"plot\">\n" + inline_svg(tidy_svg(panels[t], layout.title), prefix) +
              "</figure>\n";
    }
    html += pair_table(reports, columns, t) + "</div>\n";
  }
  // The section is closed and returned even when it has no columns, so its link in the contents
  // always has a target.
  return html + unread_note(reports, t) + "</section>\n";
}

// Links named as the sections are headed, by the report's own titles.
std::string contents() {
  // Links to every table in the layout, whether or not a report has factors in it.
  std::string html = "<nav>";
  for (const TableLayout& layout : table_layouts()) {
    html += std::string("<a href=\"#") + layout.name + "\">" + layout.title + "</a>";
  }
  return html + "</nav>\n";
}

}  // namespace

std::string inline_svg(const std::string& svg, const std::string& prefix) {
  // An XML declaration or doctype has no place inside an HTML body, so all text before "<svg"
  // goes. Text without that tag gives an empty string.
  std::size_t start = svg.find("<svg");
  std::string text = start == std::string::npos ? std::string() : svg.substr(start);
  // Attributes may be quoted either way, so both are handled. With the prefix "p3-", id="a"
  // becomes id="p3-a" and href="#a" becomes href="#p3-a"; xlink:href is caught too, as it ends in
  // the same text.
  for (const char* quote : {"'", "\""}) {
    replace_all(text, std::string("id=") + quote, std::string("id=") + quote + prefix);
    replace_all(text, std::string("href=") + quote + "#",
                std::string("href=") + quote + "#" + prefix);
  }
  // References such as clip-path="url(#a)" have to change along with the ids, or they would point
  // at nothing.
  replace_all(text, "url(#", "url(#" + prefix);
  return text;
}

std::string html_page(const std::vector<Report>& reports, const std::vector<std::string>& panels) {
  // With default-src 'none', the page's own style block applies only because style-src allows
  // inline styles; images may come only from data: URLs.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; img-src data:\">\n"
      "<title>Calibration reports</title>\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<h1>Calibration reports</h1>\n";
  html += contents();
  html += header_table(reports);
  html +=
      "<p>Nominal values are in gauss (G), those of the frequency tables in hertz (Hz). "
      "<span class=\"moved\">Shaded</span> factors differ from 1.000000, the value a table "
      "holds until a calibration sets it.</p>\n";
  // Sections follow the table order, the same as in the contents, and `t` also picks the plot in
  // `panels`.
  for (std::size_t t = 0; t < kTableCount; ++t) html += section(reports, panels, t);
  return html + "</body>\n</html>\n";
}

}  // namespace gm::gmreport
