/*
 * Builds the whole page as one growing string: a fixed head with the style sheet, a table of the
 * reports, then a section per factor table with its plot beside its numbers. File names, probe
 * descriptions and factor texts pass through html_escape, while section names and titles come from
 * table_layouts() and go in as they are. Each plot passes through inline_svg first, because all
 * plots end up in one document and share one set of ids.
 */
#include "gmreport/html_page.h"

#include "gmreport/show.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
table { border-collapse: collapse; margin: 0.5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.6em; }
td.number, th.number { text-align: right; font-family: monospace; }
td.moved { background: #fff3cd; }
section { margin-top: 2em; }
div.panel { display: flex; flex-wrap: wrap; gap: 1.5em; align-items: flex-start; }
figure.plot { margin: 0; flex: 1 1 560px; max-width: 960px; }
figure.plot svg { width: 100%; height: auto; display: block; }
)";

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not matched again: "url(#" becomes "url(#p0-" once. The searched text must not be empty, since
// an empty string is found everywhere and the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string header_table(const std::vector<Report>& reports) {
  std::string html =
      "<table class=\"reports\">\n<tr><th>file</th><th>channel</th><th>written</th>"
      "<th>probe</th></tr>\n";
  for (const Report& r : reports) {
    html += "<tr><td>" + html_escape(r.file) + "</td><td class=\"number\">" +
            std::to_string(r.channel) + "</td><td>" + r.when.text() + "</td><td>" +
            html_escape(channel_description(r)) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

std::string pair_table(const std::vector<Report>& reports, std::size_t t) {
  const TableLayout& layout = table_layouts()[t];
  std::string html = "<table class=\"pairs\">\n<tr><th class=\"number\">nominal</th>";
  for (const Report& r : reports) html += "<th class=\"number\">" + html_escape(r.file) + "</th>";
  html += "</tr>\n";
  for (std::size_t k = 0; k < layout.nominals.size(); ++k) {
    html += "<tr><td class=\"number\">" + nominal_text(layout.nominals[k]) + "</td>";
    // Row k reads entry k of each report's table, so every report needs as many pairs as the
    // layout has nominals, in the same order.
    for (const Report& r : reports) {
      const Factor& factor = r.tables[t][k].factor;
      // Here "moved" means different from the built-in factor, not from another report: any text
      // but "1.000000" gets the highlight colour of kStyle.
      html += std::string("<td class=\"number") + (factor.is_default() ? "" : " moved") + "\">" +
              html_escape(factor.text) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

}  // namespace

std::string inline_svg(const std::string& svg, const std::string& prefix) {
  // Text without an <svg tag gives an empty result, which leaves the figure empty but the page
  // intact.
  std::size_t start = svg.find("<svg");
  std::string text = start == std::string::npos ? std::string() : svg.substr(start);
  // Attributes may be quoted either way, so both forms are rewritten. With the prefix p0- an id of
  // a becomes p0-a and a link to #a becomes #p0-a; links that do not start with # stay as they
  // are.
  for (const char* quote : {"'", "\""}) {
    replace_all(text, std::string("id=") + quote, std::string("id=") + quote + prefix);
    replace_all(text, std::string("href=") + quote + "#",
                std::string("href=") + quote + "#" + prefix);
  }
  replace_all(text, "url(#", "url(#" + prefix);
  return text;
}

std::string html_page(const std::vector<Report>& reports, const std::vector<std::string>& panels) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; img-src data:\">\n"
      "<title>Calibration reports</title>\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body>\n<h1>Calibration reports</h1>\n";
  html += header_table(reports);
  const auto& layouts = table_layouts();
  for (std::size_t t = 0; t < kTableCount; ++t) {
    html += std::string("<section id=\"") + layouts[t].name + "\">\n<h2>" + layouts[t].title +
            "</h2>\n";
    html += "<div class=\"panel\">\n";
    // The list of panels may be shorter than the list of tables; a table without a panel still
    // gets its numbers.
    if (t < panels.size()) {
      html += "<figure class=\"plot\">\n" +
              inline_svg(panels[t], std::string("p") + std::to_string(t) + "-") + "</figure>\n";
    }
    html += pair_table(reports, t) + "</div>\n</section>\n";
  }
  return html + "</body>\n</html>\n";
}

}  // namespace gm::gmreport
