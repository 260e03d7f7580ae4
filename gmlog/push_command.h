// gmlog push LOG... --to=TARGET...: delivers finished logs to the lab's
// stores, idempotently: each target is asked what it holds of the run
// (the highest seq), the rest is sent in batches of at most
// kDeliveryBatch records, each stored whole or not at all, and a record
// sent again is stored once. Per log and target one line on `out`:
//   "delivered N of M records to X (K already there)"
// and gmlog db init --to=TARGET, which makes gmlog's tables.
//
// Exit status: 0; 64 a target that does not read; 65 a log that does not
// read, a database of another program, or records already stored with
// other content (counted in one line); 66 a log that cannot be read; 69
// a target refusing for good (libpq's reason, never a password); 75
// records left undelivered by a server that cannot be reached or went
// away (one line naming how many, and the command that sends them).
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_store.h"

namespace gm::gmlog {

inline constexpr std::size_t kDeliveryBatch = 5000;

struct PushRequest {
  std::vector<std::string> logs;
  std::vector<std::string> targets;  // --to, as given
  std::optional<std::string> meter;  // --meter, or GM_METER; else HOST:DEVICE of the log
};

// What each target acknowledged is kept in a cache beside each log
// (delivery_state.h), written through `files`; a cache that cannot be
// written is one warning, and changes no status.
int run_push(const PushRequest& request, FileStore& files, std::FILE* out, std::FILE* err);

int run_db_init(const std::vector<std::string>& targets, std::FILE* out, std::FILE* err);

}  // namespace gm::gmlog
