/*
 * Carries out the archive commands and the history command, each taking an Invocation and
 * returning the exit status. They share one pattern: check the arguments, open the archive for
 * reading or writing, gather results in memory, and write output at the end. The two that store
 * reports, archive_add() and archive_copy(), do so inside in_one_transaction(), whose body can run
 * more than once, so what it collects is reset at its start or deliberately kept. history() works
 * from the stored factor rows, while showing and copying parse the stored bytes again.
 */
#include "gmreport/archive_commands.h"

#include <cstdlib>

#include "gmreport/archive.h"
#include "gmreport/archive_access.h"
#include "gmreport/archive_listing.h"
#include "gmreport/command_output.h"
#include "gmreport/history.h"
#include "gmreport/output_file.h"
#include "gmreport/plots.h"
#include "gmreport/report_reader.h"
#include "gmreport/sha256.h"
#include "gmreport/show.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

// The meter the reports come from: --meter, else GM_METER; "" unknown.
std::optional<Failure> meter_of_add(const Invocation& in, std::string* meter) {
  // Cleared first so that the caller sees "" both when no meter is named and when GM_METER is
  // refused.
  meter->clear();
  if (in.meter) {
    *meter = *in.meter;
    return std::nullopt;
  }
  const char* bench = std::getenv("GM_METER");
  if (bench == nullptr || bench[0] == '\0') return std::nullopt;
  // An empty message means the id is acceptable. The check is made here because the value comes
  // from the environment and not from the command line.
  if (std::string message = meter_id_error("GM_METER", bench); !message.empty()) {
    return Failure{kExitUsage, message};
  }
  *meter = bench;
  return std::nullopt;
}

// One operand of archive_add() with what was read from it, kept across reruns of the transaction.
struct ReadFile {
  std::string file;
  ReadResult result;
};

// The reports of `filter` as their factors rows give them: the stored
// factor texts, so the changes are those of the reports' digits.
int history_entries(Archive& archive, const ReportFilter& filter,
                    std::vector<HistoryEntry>* entries) {
  std::vector<StoredFactors> stored;
  if (std::optional<Failure> failure = archive.list_factors(filter, &stored)) return fail(*failure);
  for (StoredFactors& rows : stored) {
    std::string error;
    std::optional<Report> report = report_from_rows(rows, &error);
    // One entry that cannot be rebuilt fails the whole history, so a gap in the drift is not
    // passed over in silence.
    if (!report) {
      return fail({kExitNotReport, "archive entry " + std::to_string(rows.stored.id) + " in " +
                                       archive.where() + " does not read as a report: " + error});
    }
    // The rows are moved out, which is fine as `stored` is not used again after this loop.
    entries->push_back({std::move(rows.stored), std::move(*report)});
  }
  return 0;
}

// A probe's own tables, or the meter's; --table picks one of them.
std::vector<std::size_t> history_tables(const Invocation& in) {
  std::vector<std::size_t> tables;
  const auto& layouts = table_layouts();
  for (std::size_t t = 0; t < kTableCount; ++t) {
    bool probe_table = std::string(layouts[t].name).starts_with("probe_");
    // With --probe only tables named probe_... pass, without it only the others. A --table of the
    // other kind therefore leaves the list empty.
    if (probe_table != in.probe.has_value()) continue;
    if (!in.table || *in.table == t) tables.push_back(t);
  }
  return tables;
}

}  // namespace

// All files in one transaction, read one after another inside it: a
// bad file, an interruption or a lost server stores none of them. A
// transaction the database refuses for running into another bench's is
// run again with the files already read.
int archive_add(const Invocation& in) {
  std::string meter;
  // Done before the archive is opened, so a bad GM_METER does not create a file or a schema.
  if (std::optional<Failure> bad = meter_of_add(in, &meter)) return fail(*bad);
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kWrite, &status);
  if (!archive) return status;
  // Lives outside the transaction body, so a rerun stores the same bytes the first attempt saw,
  // even if a file has changed on disk since.
  std::vector<ReadFile> read;
  std::vector<std::string> lines;
  std::optional<Failure> failure = in_one_transaction(*archive, [&]() -> std::optional<Failure> {
    // Lines of a refused attempt name ids that were rolled back, so they are dropped.
    lines.clear();
    for (std::size_t i = 0; i < in.operands.size(); ++i) {
      // True only for a file not read yet. If the second of three files runs into another
      // transaction, `read` holds two entries; the rerun takes those two from memory and reads
      // just the third, so warnings are not repeated either.
      if (i == read.size()) {
        const std::string& file = in.operands[i];
        read.push_back({file, read_report_file(file)});
        const ReadResult& result = read.back().result;
        if (!result.report) {
          return Failure{result.error.exit_status, result.error.message()};
        }
        if (result.lf_line_ends) say("warning: " + lf_warning(file));
      }
      // Taken after the push_back above, which may move the elements; `incoming` then refers into
      // this entry for the length of the add.
      const ReadFile& f = read[i];
      AddOutcome outcome;
      IncomingReport incoming{*f.result.report, f.result.bytes, base_name(f.file), meter, ""};
      if (std::optional<Failure> bad = archive->add(incoming, &outcome)) return bad;
      lines.push_back(outcome.added
                          ? "added " + printable(f.file) + " as id " + std::to_string(outcome.id)
                          : printable(f.file) + " is already stored as id " +
                                std::to_string(outcome.id) + " (same bytes); nothing added");
    }
    return std::nullopt;
  });
  if (failure) {
    say(failure->message);
    say("nothing was added to " + archive->where());
    return failure->status;
  }
  // Printed only now, after the commit, because until then no id was certain to last.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return emit(std::nullopt, text);
}

int archive_list(const Invocation& in) {
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kRead, &status);
  if (!archive) return status;
  std::vector<StoredReport> reports;
  // The third field, the channel, is left unset and absent channels are not filtered out, so the
  // listing covers every channel.
  ReportFilter filter{in.probe, in.meter, std::nullopt, in.since};
  if (std::optional<Failure> failure = archive->list(filter, &reports)) return fail(*failure);
  return emit(std::nullopt,
              in.listing == ListingFormat::kJson ? list_json(reports) : list_text(reports));
}

int archive_show(const Invocation& in) {
  StoredReport stored;
  std::optional<Report> report;
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kRead, &status);
  if (!archive) return status;
  // A value other than 0 is the exit status, with the failure already said.
  if (int unread = stored_report(*archive, in.id, &stored, &report)) return unread;
  std::string text = "id " + std::to_string(stored.id) + ", meter " +
                     (stored.meter.empty() ? "unknown" : printable(stored.meter)) + ", unloaded " +
                     stored.unloaded_at + ", added " + stored.added_at + ", sha256 " +
                     stored.sha256 + "\n" + show_text(*report);
  return emit(std::nullopt, text);
}

int archive_export(const Invocation& in, CommandServices& s) {
  StoredReport stored;
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kRead, &status);
  if (!archive) return status;
  // The nullptr asks for the bytes without parsing them, so the export gives back the stored file
  // as it is.
  if (int unread = stored_report(*archive, in.id, &stored, nullptr)) return unread;
  return emit(s.files, in.output, stored.bytes);
}

// Every report of the archive into --to, bytes, hash, meter and time of
// adding kept; those already there (the same bytes) are skipped. One
// transaction on the side copied into.
int archive_copy(const Invocation& in) {
  // Checked before either archive is opened; --db gets its own check in open_archive().
  if (std::optional<Failure> bad = password_on_command_line("--to", in.to)) return fail(*bad);
  int status = 0;
  std::unique_ptr<Archive> from = open_archive(in, Archive::Access::kRead, &status);
  if (!from) return status;
  std::vector<StoredReport> listed;
  if (std::optional<Failure> failure = from->list({}, &listed)) return fail(*failure);
  std::vector<StoredReport> stored;
  std::vector<Report> reports;
  // The list comes without bytes, so each report is fetched by id. All are fetched and checked in
  // memory before the target is opened, so a bad entry in the source leaves the target untouched.
  for (const StoredReport& summary : listed) {
    StoredReport full;
    bool found = false;
    if (std::optional<Failure> failure = from->get(summary.id, &full, &found))
      return fail(*failure);
    if (!found) continue;  // gone since the list, through another program
    // report_row() hashes the bytes anew for the target, so without this check damaged bytes would
    // arrive there with a hash that fits them.
    if (sha256_hex(full.bytes) != full.sha256) {
      return fail({kExitNotReport, "archive entry " + std::to_string(full.id) + " in " +
                                       from->where() +
                                       " no longer matches its SHA-256; nothing was copied"});
    }
    std::optional<Report> report;
    if (int unread = read_stored(full, &report)) return unread;
    stored.push_back(std::move(full));
    reports.push_back(std::move(*report));
  }
  Invocation target = in;
  // Makes the target count as named by the user, so open_location() does not create the default
  // directory for it.
  target.db = in.to;
  std::unique_ptr<Archive> to = open_location(target, *in.to, Archive::Access::kWrite, &status);
  if (!to) return status;
  std::size_t copied = 0;
  std::optional<Failure> failure = in_one_transaction(*to, [&]() -> std::optional<Failure> {
    // A refused attempt may have counted some adds already; without the reset they would be
    // counted twice.
    copied = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      AddOutcome outcome;
      // Refers to the report and bytes in the two vectors, which run in step by index and must not
      // change during the transaction. The stored times are passed on, so report_row() does not
      // put in the current time or this machine's offset.
      IncomingReport incoming{reports[i],      stored[i].bytes,    stored[i].file_name,
                              stored[i].meter, stored[i].added_at, stored[i].unloaded_at};
      if (std::optional<Failure> bad = to->add(incoming, &outcome)) return bad;
      if (outcome.added) ++copied;
    }
    return std::nullopt;
  });
  if (failure) {
    say(failure->message);
    say("nothing was copied to " + to->where());
    return failure->status;
  }
  // With 12 reports read and 9 added, this says 9 of 12 copied and 3 already there. Reports that
  // vanished after the listing are in neither number.
  return emit(std::nullopt, "copied " + std::to_string(copied) + " of " +
                                std::to_string(stored.size()) + " reports to " + to->where() +
                                " (" + std::to_string(stored.size() - copied) +
                                " already there)\n");
}

int history(const Invocation& in, CommandServices& s) {
  std::optional<ImageFormat> format;
  if (in.output) {
    // The format is settled before the archive is opened, so a wrong file name fails at once.
    format = image_format(*in.output);
    if (!format) {
      say("history draws an .svg or a .png file, not " + *in.output);
      return kExitUsage;
    }
  }
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kRead, &status);
  if (!archive) return status;
  HistorySubject subject{in.probe, in.meter.value_or(""), in.channel.value_or(0)};
  ReportFilter filter;
  // A probe is followed by its serial alone, whatever meter or channel it was on. A meter's
  // channel is followed without the reports in which it was absent.
  if (in.probe) {
    filter.probe_serial = in.probe;
  } else {
    filter.meter = in.meter;
    filter.channel = in.channel;
    filter.without_absent = true;
  }
  std::vector<HistoryEntry> entries;
  if (int unread = history_entries(*archive, filter, &entries)) return unread;
  if (entries.empty()) {
    // Without --probe the meter and the channel are dereferenced here and in the title below, so
    // both must be set by the time history() is called.
    std::string whose =
        in.probe ? "probe " + *in.probe
                 : "meter " + printable(*in.meter) + " channel " + std::to_string(*in.channel);
    return fail({kExitNoInput, "no report of " + whose + " in " + archive->where()});
  }
  std::vector<std::size_t> tables = history_tables(in);
  if (in.output) {
    // Holds pointers into `entries`, which must therefore stay unchanged until the drawing is
    // done.
    std::vector<Calibration> calibrations;
    for (const HistoryEntry& e : entries) {
      calibrations.push_back({e.report.when, &e.report});
    }
    std::string title = in.probe ? "Drift of probe " + *in.probe
                                 : "Drift of meter " + printable(*in.meter) + " channel " +
                                       std::to_string(*in.channel);
    // The script is made by a callback because draw() supplies the temporary path it writes to. A
    // failed drawing returns here, before the text or JSON is printed.
    if (int drawn = draw(s, *in.output, *format, title, [&](const std::string& temporary) {
          return drift_plot_script(calibrations, tables, *format, temporary);
        })) {
      return drawn;
    }
  }
  // Printed with or without --output, so a drawing comes with its numbers.
  return emit(std::nullopt, in.listing == ListingFormat::kJson
                                ? history_json(subject, entries, tables)
                                : history_text(subject, entries, tables));
}

}  // namespace gm::gmreport
