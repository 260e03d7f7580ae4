// The Windows build has no PostgreSQL client library: push and db init
// say so, and where to run them.
#include "common/cli/exit_status.h"
#include "gmlog/push_command.h"
#include "gmlog/runs_command.h"

namespace gm::gmlog {

// Returns before looking at the request, so a target that does not read or a log that is not there
// also gives kExitUnavailable here, not the usage or data statuses of the PostgreSQL build.
// Nothing is written through the file store.
int run_push(const PushRequest&, FileStore&, std::FILE*, std::FILE* err) {
  std::fputs(
      "gmlog: this Windows gmlog cannot deliver to PostgreSQL; copy the logs to Linux and run "
      "gmlog push there\n",
      err);
  return kExitUnavailable;
}

int run_db_init(const std::vector<std::string>&, std::FILE*, std::FILE* err) {
  std::fputs("gmlog: this Windows gmlog cannot reach PostgreSQL; run gmlog db init on Linux\n",
             err);
  return kExitUnavailable;
}

int run_runs(const RunsRequest&, std::FILE*, std::FILE* err) {
  std::fputs("gmlog: this Windows gmlog cannot read PostgreSQL; run gmlog runs on Linux\n", err);
  return kExitUnavailable;
}

// The nullopt comes with a status stored through `status` unconditionally, so the caller must pass
// a valid pointer.
std::optional<std::string> pulled_log(const std::string&, const std::string&, std::FILE* err,
                                      int* status) {
  std::fputs("gmlog: this Windows gmlog cannot read PostgreSQL; run gmlog pull on Linux\n", err);
  *status = kExitUnavailable;
  return std::nullopt;
}

}  // namespace gm::gmlog
