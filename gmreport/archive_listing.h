// `gmreport archive list`: the stored reports for people, one line each
// under a heading, or for scripts, one JSON array.
//
//   ID    METER         CH  PROBE               SERIAL      UNLOADED                   FILE
//   2     7400-0815     1   HPT-4812A           1042387     1990-05-14T09:05:00+02:00  CHANNEL1.DAT
//
// A meter nobody named is "-" (null in JSON); a channel without a probe
// shows "(no probe)" or "(absent)" and serial "-". Names are shown with
// their control characters escaped.
#pragma once

#include <string>
#include <vector>

#include "gmreport/archive.h"

namespace gm::gmreport {

// "" for no reports.
std::string list_text(const std::vector<StoredReport>& reports);
// The fields of each report under their own names, with "unloaded" and
// "added"; "[]" for none.
std::string list_json(const std::vector<StoredReport>& reports);

}  // namespace gm::gmreport
