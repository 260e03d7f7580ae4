// The cache beside a log of what each target acknowledged of its run:
// "LOG.delivered", one JSON object
//   {"run_id": "...", "targets": {"HOST/DB": HIGHEST_SEQ, ...}}
// written whole (a new file beside it, synced, renamed over it) through
// the file store, so a kill leaves the old cache or the new one.
//
// Only a cache: every delivery asks the target what it holds, so a
// restored or recreated database is filled again whatever the cache says.
// A cache that is missing, does not read or names another run is taken
// for an empty one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/file_store.h"

namespace gm::gmlog {

struct DeliveryState {
  std::string run_id;
  std::map<std::string, std::int64_t> acknowledged;  // target's name -> highest seq
};

std::string delivery_state_path(const std::string& log);

// The cache of `log` for `run_id`: empty when there is none for that run.
DeliveryState read_delivery_state(const std::string& log, const std::string& run_id);

// Writes `state` as the cache of `log`; the OS's error when it cannot.
std::optional<OsError> write_delivery_state(FileStore& files, const std::string& log,
                                            const DeliveryState& state);

}  // namespace gm::gmlog
