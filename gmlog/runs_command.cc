/*
 * Reads runs back out of a PostgreSQL store: run_runs() prints a list of them, and pulled_log()
 * rebuilds one run's log as a string. Both pass the --from text through postgres_from() first and
 * then check their other argument, so that a usage error is reported before the database is asked
 * for anything. Failures are printed on `err` and become an exit status; `out` gets only the
 * results.
 */
#include "gmlog/runs_command.h"

#include <vector>

#include "common/cli/exit_status.h"
#include "gmlog/log_formats.h"
#include "gmlog/log_reader.h"
#include "gmlog/postgres_target.h"
#include "gmlog/records.h"
#include "gmlog/run_id.h"
#include "gmlog/target_address.h"

namespace gm::gmlog {
namespace {

// Hands back the status it was given, so a caller can print the message and return or store the
// status in one expression.
int fail(std::FILE* err, int status, const std::string& message) {
  std::fprintf(err, "gmlog: %s\n", message.c_str());
  return status;
}

// "2027-01-03" or a UTC time as the logs write it.
bool readable_since(const std::string& text) {
  if (parse_utc_text(text)) return true;
  // A bare date is completed to midnight and judged by the same parser: its 10 characters and the
  // 17 added make the 27 that parse_utc_text() requires.
  return text.size() == 10 && parse_utc_text(text + "T00:00:00.000000Z").has_value();
}

std::optional<std::string> postgres_from(const std::string& from, std::FILE* err, int* status) {
  std::string error;
  std::optional<TargetAddress> address = parse_target("--from", from, &error);
  if (!address) {
    *status = fail(err, kExitUsage, error);
    return std::nullopt;
  }
  // parse_target() also accepts targets of other kinds, so a well-formed address can still be
  // refused here.
  if (address->kind != TargetKind::kPostgres) {
    *status =
        fail(err, kExitUsage, "--from names a PostgreSQL database; InfluxDB is not read back");
    return std::nullopt;
  }
  return address->text;
}

void write_table(const std::vector<StoredRun>& runs, std::FILE* out) {
  // Starts at the length of the heading "METER", so the column is never narrower than its title.
  std::size_t meter_width = 5;
  for (const StoredRun& r : runs) meter_width = std::max(meter_width, r.meter.size());
  std::fprintf(out, "%-36s  %-*s  %-27s  %-27s  %8s  %s\n", "RUN", static_cast<int>(meter_width),
               "METER", "START", "STOP", "READINGS", "REASON");
  bool any_missing = false;
  for (const StoredRun& r : runs) {
    // The star is joined to the number before padding, so it counts within the eight-character
    // column and the REASON column stays aligned.
    std::string readings = std::to_string(r.readings) + (r.missing ? "*" : "");
    any_missing = any_missing || r.missing;
    std::fprintf(out, "%-36s  %-*s  %-27s  %-27s  %8s  %s\n", r.run_id.c_str(),
                 static_cast<int>(meter_width), r.meter.c_str(), r.start.c_str(),
                 r.stop.empty() ? "-" : r.stop.c_str(), readings.c_str(),
                 r.reason.empty() ? "-" : r.reason.c_str());
  }
  if (any_missing) {
    std::fputs("* records of the run are missing: push its log again to fill them in\n", out);
  }
}

void write_json(const std::vector<StoredRun>& runs, std::FILE* out) {
  // Made an array from the outset, so that no runs at all print as [] and not null. An empty stop
  // or reason becomes null in its object, where the table shows "-".
  Record list = Record::array();
  for (const StoredRun& r : runs) {
    list.push_back({{"run_id", r.run_id},
                    {"meter", r.meter},
                    {"start", r.start},
                    {"stop", r.stop.empty() ? Record() : Record(r.stop)},
                    {"readings", r.readings},
                    {"reason", r.reason.empty() ? Record() : Record(r.reason)},
                    {"records_missing", r.missing}});
  }
  std::fprintf(out, "%s\n", list.dump(2).c_str());
}

}  // namespace

int run_runs(const RunsRequest& request, std::FILE* out, std::FILE* err) {
  int status = 0;
  std::optional<std::string> from = postgres_from(request.from, err, &status);
  if (!from) return status;
  if (request.since && !readable_since(*request.since)) {
    return fail(err, kExitUsage,
                "--since wants a date (2027-01-03) or a UTC time (2027-01-03T12:00:00.000000Z), "
                "not \"" +
                    *request.since + "\"");
  }
  std::vector<StoredRun> runs;
  if (std::optional<DeliveryFailure> bad =
          list_postgres_runs(*from, request.meter, request.since, &runs)) {
    return fail(err, bad->status, bad->message);
  }
  if (request.json) {
    write_json(runs, out);
  } else {
    write_table(runs, out);
  }
  return 0;
}

std::optional<std::string> pulled_log(const std::string& from, const std::string& run_id,
                                      std::FILE* err, int* status) {
  std::optional<std::string> target = postgres_from(from, err, status);
  if (!target) return std::nullopt;
  if (!is_uuid_text(run_id)) {
    *status = fail(err, kExitUsage, "\"" + run_id + "\" is not a run id (gmlog runs lists them)");
    return std::nullopt;
  }
  std::vector<std::string> lines;
  if (std::optional<DeliveryFailure> bad = pull_postgres_run(*target, run_id, &lines)) {
    *status = fail(err, bad->status, bad->message);
    return std::nullopt;
  }
  // The format is taken from the run's first line, since page_padded() needs it for every line.
  LogFormat format = sniff_format(lines.front());
  std::string text;
  // The size of the text so far is the offset at which the line will stand in a file written from
  // its beginning, so the lines must be added in order and each one's padding counts toward the
  // next one's offset.
  for (const std::string& line : lines) text += page_padded(line, format, text.size());
  return text;
}

}  // namespace gm::gmlog
