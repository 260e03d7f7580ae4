// A store that keeps every record of a run under a key of its own (a
// PostgreSQL database), as push sees it: what it holds of a run, a batch
// stored whole or not at all with what was there before counted, and a
// name for messages.
//
// A record's `seq` in a store is its place in its run's log, from 1 (the
// start record), so that every record (start, reading, gap, event, stop)
// has a key of its own, (run_id, seq), and a batch sent again stores
// nothing twice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gmlog/records.h"

namespace gm::gmlog {

// One record as a store keeps it: its parsed columns beside the record.
struct DeliveryRecord {
  std::int64_t seq = 0;
  std::string kind;                              // start, reading, gap, event, stop
  std::optional<int> channel;                    // 1 to 3; none for "all" and start, stop
  std::string utc;                               // utc_text()'s form
  std::optional<double> value;                   // a reading's, when it has one
  std::optional<std::string> raw, unit, status;  // a reading's
  const Record* record = nullptr;                // the whole record
  // Its text in the log's form (format_record()), given back by pull.
  std::string line;
};

struct RunDescription {
  std::string run_id;
  std::string meter;
  const Record* start = nullptr;  // the run's first start record
  const Record* stop = nullptr;   // its last stop record; nullptr before one
};

struct DeliveryFailure {
  int status = 0;          // the exit status it ends a command with
  bool transient = false;  // the store may take it later (unreachable, lost mid-batch)
  std::string message;     // one line, without "gmlog: "
};

struct BatchOutcome {
  std::size_t stored = 0;     // new in the store
  std::size_t already = 0;    // held before with the same key
  std::size_t differing = 0;  // of those, held with other content
};

class RunStore {
 public:
  virtual ~RunStore() = default;
  // "HOST/DB", for messages; never holds a password.
  virtual std::string display_name() const = 0;
  // The highest seq the store holds of `run_id` (0 for none), and how
  // many records of it it holds (fewer than `highest`: some are missing).
  virtual std::optional<DeliveryFailure> holdings(const std::string& run_id, std::int64_t* highest,
                                                  std::int64_t* held) = 0;
  // Stores `batch` of `run` in one transaction: all of it or none.
  virtual std::optional<DeliveryFailure> send(const RunDescription& run,
                                              std::span<const DeliveryRecord> batch,
                                              BatchOutcome* outcome) = 0;
};

}  // namespace gm::gmlog
