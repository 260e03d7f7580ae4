// A database a run's records are delivered to: what it holds of a run, a
// batch sent, and the name a person knows it by. Each kind of server has
// an implementation (influx_target.h).
//
// A failure says whether trying again can help: kTransient for a server
// that cannot be reached now (refused, timed out, a name that does not
// resolve, a server error), kForGood for one that refuses the records or
// the client (authentication, a missing database, a record it will not
// take, a certificate that does not match). The reason is the server's
// or the library's, and never holds a secret.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gmlog/records.h"

namespace gm::gmlog {

enum class DeliveryOutcome { kDone, kTransient, kForGood };

struct DeliveryResult {
  DeliveryOutcome outcome = DeliveryOutcome::kDone;
  std::string reason;  // empty when kDone
};

// What a target holds of a run: the highest seq of its readings there,
// nullopt when it holds none of them.
struct HeldOfRun {
  DeliveryResult result;
  std::optional<std::uint64_t> highest_seq;
};

class DeliveryTarget {
 public:
  virtual ~DeliveryTarget() = default;

  // The readings of run `run_id` the target holds.
  virtual HeldOfRun held_of_run(const std::string& run_id) = 0;
  // `records` of the log whose start record is `start`, in one request:
  // kDone once the server has acknowledged them all. A batch whose
  // acknowledgement is lost is kTransient, though the server may hold it.
  virtual DeliveryResult send(std::span<const Record> records, const Record& start) = 0;
  // "HOST:PORT/DB": no credentials.
  virtual std::string display_name() const = 0;
};

}  // namespace gm::gmlog
