#include "gmlog/push_command.h"

#include <cstdlib>
#include <memory>

#include "common/cli/exit_status.h"
#include "gmlog/delivery_records.h"
#include "gmlog/delivery_state.h"
#include "gmlog/influx_target.h"
#include "gmlog/log_tools.h"
#include "gmlog/postgres_target.h"
#include "gmlog/target_address.h"

namespace gm::gmlog {
namespace {

// `word` as a shell takes it back: in single quotes when it holds a blank
// or a character the shell reads.
std::string shell_word(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t'\"\\$&;|<>()*?!`") == std::string::npos) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The line of records left undelivered, with the command that sends them.
std::string undelivered(std::size_t count, const std::string& where, const std::string& reason,
                        const std::string& path, const std::string& to) {
  return std::to_string(count) + " records not delivered to " + where + " (" + reason +
         "); send them with: gmlog push " + shell_word(path) + " --to=" + shell_word(to);
}

int fail(std::FILE* err, int status, const std::string& message) {
  std::fprintf(err, "gmlog: %s\n", message.c_str());
  return status;
}

std::unique_ptr<RunStore> open_target(const TargetAddress& address, DeliveryFailure* failure) {
  return open_postgres_target(address.text, failure);
}

// Delivery to an InfluxDB, which keeps one point per series and time and
// counts a run by its readings: what follows the highest reading it holds
// is sent (a point sent again replaces itself), in batches of
// kDeliveryBatch. The start record names the run and the meter in every
// point's tags.
int deliver_influx(const std::string& path, const std::string& to,
                   const std::vector<Record>& records, const RunDescription& run, std::FILE* out,
                   std::FILE* err, std::int64_t* acknowledged) {
  InfluxTargetOrError made = make_influx_target(to, influx_access_from(std::getenv, ""));
  if (!made.target) return fail(err, kExitUsage, "--to: " + made.error);
  InfluxTarget& target = *made.target;
  Record start = records.front();
  start["run_id"] = run.run_id;
  start["meter"] = run.meter;
  HeldOfRun held = target.held_of_run(run.run_id);
  std::size_t from = 0;
  if (held.result.outcome == DeliveryOutcome::kDone && held.highest_seq) {
    while (from < records.size() &&
           !(records[from].value("type", "") == "reading" &&
             records[from].value("seq", std::uint64_t{0}) == *held.highest_seq)) {
      ++from;
    }
    from = from < records.size() ? from + 1 : 0;
    // What came after the last reading went with it.
    bool readings_after = false;
    for (std::size_t i = from; i < records.size(); ++i) {
      readings_after = readings_after || records[i].value("type", "") == "reading";
    }
    if (!readings_after) from = records.size();
  }
  DeliveryResult result = held.result;
  std::size_t sent = 0;
  while (result.outcome == DeliveryOutcome::kDone && from + sent < records.size()) {
    std::size_t count = std::min(kDeliveryBatch, records.size() - from - sent);
    result = target.send(std::span<const Record>(records).subspan(from + sent, count), start);
    if (result.outcome == DeliveryOutcome::kDone) sent += count;
  }
  if (sent > 0) *acknowledged = static_cast<std::int64_t>(from + sent);
  std::size_t total = records.size();
  if (result.outcome == DeliveryOutcome::kForGood) {
    return fail(err, kExitTargetRefused, target.display_name() + ": " + result.reason);
  }
  if (result.outcome == DeliveryOutcome::kTransient) {
    return fail(err, kExitNotDelivered,
                undelivered(total - from - sent, target.display_name(), result.reason, path, to));
  }
  std::fprintf(out, "delivered %zu of %zu records to %s (%zu already there)\n", sent, total,
               target.display_name().c_str(), total - sent);
  return 0;
}

// Sends what `target` lacks of `run`; the line for it on `out`. The
// highest seq it holds afterwards in *acknowledged.
int deliver(const std::string& path, const std::string& to, const DeliveryRun& run,
            RunStore& target, std::FILE* out, std::FILE* err, std::int64_t* acknowledged) {
  std::int64_t highest = 0, held = 0;
  std::size_t stored = 0, differing = 0;
  std::optional<DeliveryFailure> bad = target.holdings(run.description.run_id, &highest, &held);
  // Records missing below the highest (a database restored in part): all
  // is sent again, and only what is missing is stored.
  if (held < highest) highest = 0;
  // The record where the store's part and the rest meet is sent again,
  // so that a store holding another log under this run (a copy continued
  // apart) is found out, not taken for this one.
  std::size_t from = 0;
  while (from < run.records.size() && run.records[from].seq < highest) ++from;
  if (from == run.records.size() && from > 0) --from;
  while (!bad && from < run.records.size()) {
    std::size_t count = std::min(kDeliveryBatch, run.records.size() - from);
    BatchOutcome outcome;
    bad = target.send(run.description,
                      std::span<const DeliveryRecord>(run.records).subspan(from, count), &outcome);
    if (bad) break;
    stored += outcome.stored;
    differing += outcome.differing;
    from += count;
    *acknowledged = std::max(highest, run.records[from - 1].seq);
  }
  std::size_t total = run.records.size();
  if (bad) {
    std::size_t left = total - from;
    if (!bad->transient) return fail(err, bad->status, bad->message);
    return fail(err, kExitNotDelivered,
                undelivered(left, target.display_name(), bad->message, path, to));
  }
  *acknowledged = std::max(*acknowledged, highest);
  std::fprintf(out, "delivered %zu of %zu records to %s (%zu already there)\n", stored, total,
               target.display_name().c_str(), total - stored);
  if (differing > 0) {
    return fail(err, kExitDataError,
                std::to_string(differing) + " records of " + path + " were already in " +
                    target.display_name() +
                    " under the same run and seq with other content; they were left as they are");
  }
  return 0;
}

}  // namespace

int run_push(const PushRequest& request, FileStore& files, std::FILE* out, std::FILE* err) {
  std::vector<TargetAddress> addresses;
  for (const std::string& text : request.targets) {
    std::string error;
    std::optional<TargetAddress> address = parse_target("--to", text, &error);
    if (!address) return fail(err, kExitUsage, error);
    addresses.push_back(*address);
  }
  int status = 0;
  for (const std::string& path : request.logs) {
    LoadedLog log;
    if (!load_log_for_reading(path, &log, err)) {
      status = std::max(status, log.exit_status);
      continue;
    }
    DeliveryRun run = delivery_run(log.parsed.records, log.format, request.meter);
    DeliveryState state = read_delivery_state(path, run.description.run_id);
    bool acknowledged_any = false;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      DeliveryFailure failure;
      int result = 0;
      if (addresses[i].kind != TargetKind::kPostgres) {
        std::int64_t acknowledged = 0;
        result = deliver_influx(path, request.targets[i], log.parsed.records, run.description, out,
                                err, &acknowledged);
        if (acknowledged > 0) {
          state.acknowledged[request.targets[i]] = acknowledged;
          acknowledged_any = true;
        }
        if (result != 0 && (status == 0 || result != kExitNotDelivered)) status = result;
        continue;
      }
      std::unique_ptr<RunStore> target = open_target(addresses[i], &failure);
      if (!target) {
        result = failure.transient ? fail(err, kExitNotDelivered,
                                          undelivered(run.records.size(), "the target",
                                                      failure.message, path, request.targets[i]))
                                   : fail(err, failure.status, failure.message);
      } else {
        std::int64_t acknowledged = 0;
        result = deliver(path, request.targets[i], run, *target, out, err, &acknowledged);
        if (acknowledged > 0) {
          state.acknowledged[target->display_name()] = acknowledged;
          acknowledged_any = true;
        }
      }
      if (result != 0 && (status == 0 || result != kExitNotDelivered)) status = result;
    }
    if (!acknowledged_any) continue;
    if (std::optional<OsError> error = write_delivery_state(files, path, state)) {
      std::fprintf(err, "gmlog: cannot write %s (%s); delivery is not affected\n",
                   delivery_state_path(path).c_str(), describe(*error).c_str());
    }
  }
  return status;
}

int run_db_init(const std::vector<std::string>& targets, std::FILE* out, std::FILE* err) {
  int status = 0;
  for (const std::string& text : targets) {
    std::string error;
    std::optional<TargetAddress> address = parse_target("--to", text, &error);
    if (!address) return fail(err, kExitUsage, error);
    if (address->kind != TargetKind::kPostgres) {
      return fail(err, kExitUsage, "db init makes tables in a PostgreSQL database, not InfluxDB");
    }
    std::string what;
    if (std::optional<DeliveryFailure> bad = init_postgres_tables(address->text, &what)) {
      status = fail(err, bad->status, bad->message);
      continue;
    }
    std::fprintf(out, "%s\n", what.c_str());
  }
  return status;
}

}  // namespace gm::gmlog
