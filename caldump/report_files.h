// The three channel report files: plain text, CR LF line ends, 226 lines
// each, written for present and absent channels alike.
//
//   GAUSSMETER CHANNEL-d
//   DATE mm-dd-yyyy   TIME hh:mm
//   PROBE MODEL: <model>  PROBE SERIAL: <serial>
//   (empty)
//   then twelve sections, each a title, an empty line and one line per
//   pair: the nominal value right-aligned with one decimal in 8, 9 or 10
//   columns, a blank, the factor with six decimals.
//
// A factor that is not a finite number (an erased EEPROM reads as all bytes
// 0xFF) is written "nan", "inf" or "-inf", the forms a C or C++ reader's
// strtod() takes back; a NaN's sign and payload mean nothing and are dropped.
#pragma once

#include <string>

#include "platform/clock.h"

namespace gm::caldump {

struct Caldump;

inline constexpr int kReportLines = 226;

// The whole report of channel `channel` ('1' to '3') as the file holds it.
std::string format_channel_report(const Caldump& cd, char channel, const DosDateTime& when);

// Reads the date and time once and writes the reports of channels 1, 2, 3
// to filename_1..3, each created or truncated. At the first file that
// cannot be opened, written or closed: ERROR_CODE 3, report_error, and the
// phase ends; earlier reports stay complete, later ones are not touched.
// A report opened but not written to its end (a full disk) is removed if
// it is a regular file, so that no short or empty report is left.
//
// An interrupt seen while a report is being written ends the phase with
// Interrupted; that report is removed if it is a regular file (a device or
// a link is never removed).
void write_channel_files(Caldump& cd);

}  // namespace gm::caldump
