// The calibration tables of one channel as its report file holds them:
// plain text, CR LF line ends, 226 lines.
//
//   GAUSSMETER CHANNEL-d
//   DATE mm-dd-yyyy   TIME hh:mm
//   PROBE MODEL: <model>  PROBE SERIAL: <serial>
//   (empty)
//   then twelve sections, each a title, an empty line and one line per
//   pair: the nominal value right-aligned with one decimal in 8, 9 or 10
//   columns, a blank, the factor with six decimals; an empty line between
//   two sections. The first two sections are the probe's.
//
// A factor that is not a finite number (an erased EEPROM reads as all bytes
// 0xFF) is written "nan", "inf" or "-inf", the forms a C or C++ reader's
// strtod() takes back; a NaN's sign and payload mean nothing and are dropped.
#pragma once

#include <string>

#include "calibration/calibration_tables.h"
#include "platform/clock.h"

namespace gm {

// The whole report of channel `channel` ('1' to '3') as the file holds it.
std::string format_channel_report(const CalibrationTables& tables, char channel,
                                  const DosDateTime& when);

// The probe's two sections of that report (PROBE LINEARITY FACTORS and
// PROBE FREQUENCY FACTORS), byte for byte as the report holds them, from
// the first title to the CR LF of the last pair: what a report's probe
// tables are compared by.
std::string format_probe_tables(const CalibrationTables& tables, char channel);

}  // namespace gm
