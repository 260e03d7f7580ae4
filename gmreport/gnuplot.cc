/*
 * Runs gnuplot on a script handed to it through a Spawner and turns the outcome into a Failure or
 * nothing. Around that sit two text helpers: one quotes text for use in a script, the other cleans
 * the SVG that comes out. They share no state.
 */
#include "gmreport/gnuplot.h"

#include <cerrno>

#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

constexpr const char* kMissing =
    "gnuplot not found; install the Debian package gnuplot-nox (apt-get install gnuplot-nox)";

// gnuplot's error: the line naming it, or the first line it wrote.
std::string first_error_line(const std::string& errors) {
  std::size_t start = 0;
  std::string first;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    std::string line = errors.substr(start, end - start);
    start = end + 1;
    // Blank lines and lines of carets, which only point at the place of an error, carry no message
    // and are passed over.
    if (line.find_first_not_of(" \t^") == std::string::npos) continue;
    // The first line holding "error" wins at once, even after other lines; the match is
    // case-sensitive.
    if (line.find("error") != std::string::npos) return line;
    if (first.empty()) first = line;
  }
  return first.empty() ? "no message" : first;
}

}  // namespace

std::string gnuplot_string(const std::string& text) {
  std::string out = "'";
  for (char c : printable(text)) {
    // Doubling runs on the already escaped text: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string tidy_svg(const std::string& svg, const std::string& title) {
  const std::string kLineTitle = "<title>gnuplot_plot_";
  const std::string kImageTitle = "<title>Gnuplot</title>";
  std::string text;
  text.reserve(svg.size());
  for (std::size_t at = 0; at < svg.size();) {
    std::size_t next = svg.find("<title>", at);
    if (next == std::string::npos) {
      text.append(svg, at, std::string::npos);
      break;
    }
    text.append(svg, at, next - at);
    std::size_t end = svg.find("</title>", next);
    // 8 is the length of "</title>"; a title that is never closed runs to the end of the text.
    end = end == std::string::npos ? svg.size() : end + 8;
    if (svg.compare(next, kImageTitle.size(), kImageTitle) == 0) {
      text += "<title>" + html_escape(title) + "</title>";
    } else if (svg.compare(next, kLineTitle.size(), kLineTitle) != 0) {
      // Other titles are kept as they are. A line title matches neither branch and is dropped,
      // since nothing is appended for it.
      text.append(svg, next, end - next);
    }
    at = end;
  }
  return text;
}

std::optional<Failure> run_gnuplot(Spawner& spawner, const std::string& script) {
  ChildOutcome outcome;
  OsError error;
  if (!spawner.run({"gnuplot"}, script, &outcome, &error)) {
    // ENOENT is the one start error that gets the install hint.
    if (error.error_number == ENOENT) return Failure{kExitUnavailable, kMissing};
    return Failure{kExitSoftware, "cannot start gnuplot: " + reason(error)};
  }
  if (outcome.exit_status == 0) return std::nullopt;
  return Failure{kExitSoftware, "gnuplot failed: " + first_error_line(outcome.errors)};
}

}  // namespace gm::gmreport
