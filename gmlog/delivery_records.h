// A log's records as a store takes them (run_store.h): each with
// its place in the log as its seq, and the run they belong to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gmlog/log_formats.h"
#include "gmlog/records.h"
#include "gmlog/run_store.h"

namespace gm::gmlog {

struct DeliveryRun {
  RunDescription description;
  std::vector<DeliveryRecord> records;  // seq 1, 2, ... in the log's order
};

// The run of `records` (a whole log, start record first; they must
// outlive the result): its run id from the start record, or for a log
// written before runs had ids one derived from the start record's JSON
// text (derived_run_id.h); the meter `meter`, else "HOST:DEVICE" of the
// start record. Each record's line is its text in `format`.
DeliveryRun delivery_run(const std::vector<Record>& records, LogFormat format,
                         const std::optional<std::string>& meter);

}  // namespace gm::gmlog
