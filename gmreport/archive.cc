/*
 * Holds what the archive's stores share: turning a report into rows and back, choosing the store,
 * running a transaction with retries and finding the default file. report_row() numbers the pairs
 * and keeps each factor's text, and report_from_rows() depends on both to rebuild the report
 * without its file. Archive::open() picks the store by the form of the location, and
 * in_one_transaction() then works through the Archive interface alone.
 */
#include "gmreport/archive.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

#include "gmreport/archive_time.h"
#include "gmreport/postgres_archive.h"
#include "gmreport/report_reader.h"
#include "gmreport/sha256.h"
#include "gmreport/sqlite_archive.h"

namespace gm::gmreport {

ReportRow report_row(const IncomingReport& incoming) {
  const Report& report = incoming.report;
  ReportRow row;
  row.sha256 = sha256_hex(incoming.bytes);
  row.file_name = incoming.file_name;
  // A view, not a copy: the bytes behind `incoming` have to outlive the row.
  row.bytes = incoming.bytes;
  row.added_at = incoming.added_at.empty() ? local_time(std::time(nullptr)) : incoming.added_at;
  row.meter = incoming.meter;
  row.channel = report.channel;
  row.unloaded_at =
      incoming.unloaded_at.empty() ? unloaded_time(report.when) : incoming.unloaded_at;
  row.channel_state = channel_state_name(channel_state(report));
  // Without a probe both texts stay empty, which the stores write as NULL.
  if (report.probe_connected()) {
    row.probe_model = report.probe_model;
    row.probe_serial = report.probe_serial;
  }
  const auto& layouts = table_layouts();
  for (std::size_t t = 0; t < kTableCount; ++t) {
    for (std::size_t k = 0; k < report.tables[t].size(); ++k) {
      const Pair& pair = report.tables[t][k];
      // The number is left out when it is not finite, but the text is kept regardless, so nothing
      // of the report's digits is lost.
      row.factors.push_back({layouts[t].name, static_cast<int>(k), pair.nominal,
                             pair.factor.finite() ? std::optional(pair.factor.value) : std::nullopt,
                             pair.factor.text});
    }
  }
  return row;
}

namespace {

// "1990-05-14T09:05:00+02:00": the clock time of the report's DATE line.
bool clock_time(const std::string& text, CalibrationTime* when) {
  // The first 16 characters are the date, hour and minute, "1990-05-14T09:05"; seconds and offset
  // are dropped, so the meter's history is read in the clock time of the unloading PC.
  std::optional<CalibrationTime> minutes = minutes_time(text.substr(0, 16));
  if (minutes) *when = *minutes;
  return minutes.has_value();
}

std::optional<Report> not_whole(const TableLayout& table, std::string* error) {
  *error = "its factors of " + std::string(table.name) + " are not pairs 0 to " +
           std::to_string(table.nominals.size() - 1) + ", once each and in order";
  return std::nullopt;
}

}  // namespace

std::optional<Report> report_from_rows(const StoredFactors& rows, std::string* error) {
  const StoredReport& stored = rows.stored;
  Report report;
  report.file = stored.file_name;
  report.channel = stored.channel;
  if (!clock_time(stored.unloaded_at, &report.when)) {
    *error = "its unload time '" + stored.unloaded_at + "' is no time";
    return std::nullopt;
  }
  // The stored state decides, not whether the probe columns are filled; without a probe the report
  // gets the same markers a file would carry.
  bool probe = stored.channel_state == channel_state_name(ChannelState::kProbe);
  report.probe_model = probe ? stored.probe_model : kNoProbeModel;
  report.probe_serial = probe ? stored.probe_serial : kNoProbeSerial;
  const auto& layouts = table_layouts();
  for (const FactorRow& row : rows.factors) {
    int table = table_index(row.table_name);
    std::optional<Factor> factor = parse_factor(row.factor_text);
    if (table < 0 || !factor) {
      *error = "its factors hold '" + row.table_name + "' pair " + std::to_string(row.pair) + " '" +
               row.factor_text + "', which is no factor of a report";
      return std::nullopt;
    }
    std::vector<Pair>& pairs = report.tables[static_cast<std::size_t>(table)];
    // The pair number must equal the count of pairs already taken for its table. Rows 0, 1, 3 fail
    // at 3, when the count is 2; a repeated or misplaced row fails the same way.
    if (row.pair != static_cast<int>(pairs.size())) return not_whole(layouts[table], error);
    pairs.push_back({row.nominal, *factor});
  }
  // The check above cannot see rows missing from the end of a table, or a table with no rows at
  // all, so the sizes are compared here.
  for (std::size_t t = 0; t < kTableCount; ++t) {
    if (report.tables[t].size() != layouts[t].nominals.size()) return not_whole(layouts[t], error);
  }
  return report;
}

std::unique_ptr<Archive> Archive::open(const std::string& location, Access access,
                                       std::chrono::milliseconds wait, Failure* failure) {
  if (is_postgres_location(location)) {
    return open_postgres_archive(location, access, wait, failure);
  }
  return open_sqlite_archive(location, access, wait, failure);
}

// `body` may run up to 20 times, so it must reset whatever it collects outside itself at its
// start.
std::optional<Failure> in_one_transaction(Archive& archive,
                                          const std::function<std::optional<Failure>()>& body) {
  // Enough for a handful of benches adding the same reports at once; the
  // pauses are random so that two that ran into each other do not again.
  constexpr int kAttempts = 20;
  // Seeded with the process id, so that processes on one machine draw different pauses.
  std::minstd_rand pause(static_cast<unsigned>(::getpid()));
  std::optional<Failure> failure;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    failure = archive.begin();
    if (!failure) failure = body();
    // The commit is part of the attempt, as a database may refuse a transaction only then.
    if (!failure) failure = archive.commit();
    if (!failure) return std::nullopt;
    archive.rollback();
    // Asked after the rollback, so a store must keep its answer through rollback().
    if (!archive.retryable()) return failure;
    // The range grows with the attempts: 5 to 14 ms after the first, 5 to 104 ms after the tenth.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + pause() % (10 * attempt)));
  }
  return failure;
}

std::string default_archive_path() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      // With no usable HOME the user's entry in the password database gives the directory, and "/"
      // stands in when there is no entry.
      struct passwd* entry = getpwuid(getuid());
      home = entry != nullptr ? entry->pw_dir : "/";
    }
    base = std::string(home) + "/.local/share";
  }
  return base + "/gmtools/calibrations.sqlite";
}

}  // namespace gm::gmreport
