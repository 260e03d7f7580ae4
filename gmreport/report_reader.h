// Reading channel reports: the whole file checked line by line against
// the report format, into a Report.
//
// The reader is strict: 226 lines in the order of the format, each line
// as the format writes it, every nominal value the built-in one. The
// first line that differs ends the reading with its line number, what
// belongs there and what was found. Lines end in CR LF; a file whose
// lines end in LF alone (a report passed through another tool) is read
// the same and marked, so the caller can warn once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gmreport/report.h"

namespace gm::gmreport {

struct ReadError {
  std::string file;
  int line = 0;          // 1-based; 0 when the file itself could not be read
  std::string expected;  // what belongs on that line
  std::string found;     // what is there, quoted, or "end of file"
  std::string os_error;  // with line 0: "cannot open FILE: No such file or directory"
  int exit_status = 0;   // kExitNotReport, or kExitNoInput for an unreadable file

  // "FILE:LINE: not a channel report: expected ..., found ..." or the OS error.
  std::string message() const;
};

struct ReadResult {
  std::optional<Report> report;  // empty on error
  ReadError error;
  std::string bytes;          // the file's bytes as read
  bool lf_line_ends = false;  // some line ended in LF without CR
};

// Reads `bytes` as the report named `name`.
ReadResult parse_report(std::string bytes, const std::string& name);

// Reads the file at `path`. A report is a few kilobytes: no more than
// kMaxReportBytes are read, so a large file is refused as soon as it
// shows it is no report.
inline constexpr std::size_t kMaxReportBytes = 64 * 1024;
ReadResult read_report_file(const std::string& path);

// One factor as a report writes it: "%f" (six decimals) or a non-finite
// form ("nan", "-nan", "inf", "-inf"); nullopt for any other text.
std::optional<Factor> parse_factor(std::string_view text);

// The warning line for a report with LF line ends, without "gmreport: ".
std::string lf_warning(const std::string& name);

}  // namespace gm::gmreport
