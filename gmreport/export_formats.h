// Reports for spreadsheets and scripts.
//
// JSON: an array with one object per report, in the order given:
//   {"file": "CHANNEL1.DAT", "channel": 1, "unloaded": "1990-05-14T09:05:00+02:00",
//    "date_time": "1990-05-14T09:05",
//    "channel_state": "probe" | "no probe" | "absent",
//    "probe_model": "HPT-4812A" | null, "probe_serial": "1042387" | null,
//    "tables": {"probe_lin": {"title": "PROBE LINEARITY FACTORS", "unit": "G",
//                             "pairs": [{"nominal": 30000.0, "factor": 0.9981}, ...]}, ...}}
// "unloaded" is the report's DATE line, the PC's clock when the meter was
// unloaded, with the UTC offset of this process's zone at that date (the
// line gives no zone); "date_time" is the line as it stands, its older
// form, kept for scripts that read it. A table's "unit" is that of its nominal values:
// "G" (gauss) or "Hz" (hertz, the frequency tables). Tables keep the
// file's order. A factor that is not a number is the
// string "nan", "inf" or "-inf" (JSON has no such numbers). Text from the
// probe EEPROM that is not UTF-8 has its bad bytes replaced by U+FFFD.
//
// CSV (RFC 4180, CR LF line ends): a header line, then one row per pair,
// each with its unload time (as in JSON), the probe serial (empty without
// a probe), the table's key and its title as the report writes it:
//   file,channel,unloaded,probe_serial,table,title,nominal,unit,factor
//   CHANNEL1.DAT,1,1990-05-14T09:05:00+02:00,1042387,probe_lin,PROBE LINEARITY
//   FACTORS,30000.0,G,0.998100
// Numbers as the report writes them, so nothing is rounded twice.
#pragma once

#include <string>
#include <vector>

#include "gmreport/report.h"

namespace gm::gmreport {

std::string json_export(const std::vector<Report>& reports);
std::string csv_export(const std::vector<Report>& reports);

// One CSV field: quoted when it holds a comma, a double quote, CR or LF,
// with its double quotes doubled.
std::string csv_field(const std::string& text);

}  // namespace gm::gmreport
