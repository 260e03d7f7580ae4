// The three channel report files: plain text, CR LF line ends, 226 lines
// each, written for present and absent channels alike, in the layout of
// format_channel_report() (calibration/channel_report_text.h).
#pragma once

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/os_error.h"

namespace gm::caldump {

struct Caldump;
struct CaldumpSettings;

inline constexpr int kReportLines = 226;

// What the writing phase did: how many reports of this run are complete
// (channels 1 to `complete`), and why the next one was not written.
struct ReportOutcome {
  int complete = 0;
  std::optional<OsError> failure;  // context "create report two.dat (channel 2)" and the like
};

// Reads the date and time once and writes the reports of channels 1, 2, 3
// to filename_1..3, recording what it did in `reports`. At the first report
// that cannot be created or written: ERROR_CODE 3, report_error, and the
// phase ends; earlier reports stay complete, later ones are not touched.
//
// Each report goes to a new file beside the file its name leads to (a
// symbolic link is followed to its end, report_names.h), is forced onto
// the disk and only then renamed over that file. So a report name holds
// either the new report, whole, or what it held before the run: a full
// disk, a kill or a power cut never leaves part of a report under it. A
// name that is a device or a FIFO (/dev/null, a terminal) is written
// directly.
//
// An interrupt seen while a report is being written ends the phase with
// Interrupted; that report's new file is removed and its name untouched.
void write_channel_files(Caldump& cd);

// The line for the person after a failed writing phase, without the
// program's name: the file, the OS error, and which reports of this run
// are complete, e.g.
//   "cannot write report three.dat (channel 3): No space left on device;
//    of this run only one.dat and two.dat (channels 1 and 2) are complete"
std::string report_failure_line(const ReportOutcome& outcome, const CaldumpSettings& settings);

}  // namespace gm::caldump
