#include "gmreport/commands.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/cli/program_texts.h"
#include "gmreport/archive.h"
#include "gmreport/archive_listing.h"
#include "gmreport/export_formats.h"
#include "gmreport/gnuplot.h"
#include "gmreport/history.h"
#include "gmreport/html_page.h"
#include "gmreport/output_file.h"
#include "gmreport/plots.h"
#include "gmreport/postgres_archive.h"
#include "gmreport/report_diff.h"
#include "gmreport/report_reader.h"
#include "gmreport/sha256.h"
#include "gmreport/show.h"
#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

void say(const std::string& line) { std::fprintf(stderr, "gmreport: %s\n", line.c_str()); }

int fail(const Failure& failure) {
  say(failure.message);
  return failure.status;
}

// Every file read as a report; each problem is said, and the status of
// the first is returned (0 when all were read).
int read_reports(const std::vector<std::string>& files, std::vector<Report>* reports) {
  int status = 0;
  for (const std::string& file : files) {
    ReadResult result = read_report_file(file);
    if (!result.report) {
      say(result.error.message());
      if (status == 0) status = result.error.exit_status;
      continue;
    }
    if (result.lf_line_ends) say("warning: " + lf_warning(file));
    reports->push_back(std::move(*result.report));
  }
  return status;
}

int emit(const std::optional<std::string>& output, const std::string& bytes) {
  std::optional<Failure> failure =
      output ? write_output_file(*output, bytes) : write_standard_output(bytes);
  return failure ? fail(*failure) : 0;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// gnuplot's SVG in the file at `path` made tidy (tidy_svg), in place.
std::optional<Failure> tidy_svg_file(const std::string& path, const std::string& title) {
  std::string text = tidy_svg(file_text(path), title);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return Failure{kExitIoError, "cannot write " + path + ": " + std::strerror(errno)};
  return std::nullopt;
}

// Runs gnuplot's `script_for(temporary)` and moves the image it wrote to
// `output`, so a failed drawing leaves no file, or the old one. An SVG is
// tidied and titled `title` first.
template <typename ScriptFor>
int draw(const std::string& output, ImageFormat format, const std::string& title,
         ScriptFor script_for) {
  std::string error;
  std::optional<std::string> temporary = temporary_beside(output, &error);
  if (!temporary) return fail({kExitCantCreate, "cannot create " + output + ": " + error});
  std::optional<Failure> failure = run_gnuplot(script_for(*temporary));
  if (!failure && format == ImageFormat::kSvg) failure = tidy_svg_file(*temporary, title);
  if (failure) {
    ::unlink(temporary->c_str());
    return fail(*failure);
  }
  failure = move_into_place(*temporary, output);
  return failure ? fail(*failure) : 0;
}

int show(const Invocation& in) {
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  std::string text;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (i > 0) text += "\n";
    text += show_text(reports[i]);
  }
  return emit(std::nullopt, text);
}

int export_reports(const Invocation& in) {
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  return emit(in.output,
              *in.format == ExportFormat::kJson ? json_export(reports) : csv_export(reports));
}

int diff(const Invocation& in) {
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  ReportChanges changes = compare_reports(reports[0], reports[1], in.tolerance_ppm);
  if (int status =
          emit(std::nullopt, diff_text(reports[0], reports[1], changes, in.tolerance_ppm))) {
    return status;
  }
  return changes.any() ? 1 : 0;
}

int plot(const Invocation& in) {
  std::optional<ImageFormat> format = image_format(*in.output);
  if (!format) {
    say("plot draws an .svg or a .png file, not " + *in.output);
    return kExitUsage;
  }
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  FactorView view = in.view ? *in.view : default_view(reports);
  return draw(*in.output, *format, "Calibration factors", [&](const std::string& temporary) {
    return factor_plot_script(reports, view, *format, temporary);
  });
}

// A directory of our own for gnuplot's panels, removed on every way out.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/gmreport.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    error_ = std::strerror(errno);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

int html(const Invocation& in) {
  std::vector<Report> reports;
  if (int status = read_reports(in.operands, &reports)) return status;
  ScratchDirectory scratch;
  if (scratch.path().empty()) {
    return fail({kExitCantCreate, "cannot create a temporary directory: " + scratch.error()});
  }
  std::vector<std::string> outputs;
  for (std::size_t t = 0; t < kTableCount; ++t) {
    outputs.push_back(scratch.path() + "/panel" + std::to_string(t) + ".svg");
  }
  if (std::optional<Failure> failure = run_gnuplot(
          factor_panel_svg_script(reports, in.view ? *in.view : default_view(reports), outputs))) {
    return fail(*failure);
  }
  std::vector<std::string> panels;
  for (const std::string& output : outputs) panels.push_back(file_text(output));
  return emit(in.output, html_page(reports, panels));
}

// The archive: --db, else GM_ARCHIVE, else the default file.
std::string archive_location(const Invocation& in) {
  if (in.db) return *in.db;
  const char* shared = std::getenv("GM_ARCHIVE");
  if (shared != nullptr && shared[0] != '\0') return shared;
  return default_archive_path();
}

// A password on the command line is there for ps to show everyone.
std::optional<Failure> password_on_command_line(const std::string& option,
                                                const std::optional<std::string>& location) {
  if (!location || !is_postgres_location(*location) || !holds_password(*location)) {
    return std::nullopt;
  }
  return Failure{kExitUsage, option +
                                 " holds a password, which ps shows to every user; put it in "
                                 "~/.pgpass (or the file PGPASSFILE names) or a service file"};
}

// The default archive's directory is made on first use; one named with
// --db or GM_ARCHIVE must exist, as for any file given to a program.
std::optional<Failure> make_default_directory(const Invocation& in, const std::string& path) {
  if (path != default_archive_path() || in.db) return std::nullopt;
  std::error_code error;
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  bool created = std::filesystem::create_directories(directory, error);
  if (error) {
    return Failure{kExitCantCreate, "cannot create " + directory.string() + ": " + error.message()};
  }
  // A data directory of one's own is private; one that was there is left as it is.
  if (created) ::chmod(directory.c_str(), 0700);
  return std::nullopt;
}

std::unique_ptr<Archive> open_location(const Invocation& in, const std::string& location,
                                       Archive::Access access, int* status) {
  Failure failure;
  if (access == Archive::Access::kWrite) {
    if (std::optional<Failure> bad = make_default_directory(in, location)) {
      *status = fail(*bad);
      return nullptr;
    }
  }
  std::unique_ptr<Archive> archive = Archive::open(location, access, in.wait, &failure);
  if (!archive) *status = fail(failure);
  return archive;
}

std::unique_ptr<Archive> open_archive(const Invocation& in, Archive::Access access, int* status) {
  if (std::optional<Failure> bad = password_on_command_line("--db", in.db)) {
    *status = fail(*bad);
    return nullptr;
  }
  return open_location(in, archive_location(in), access, status);
}

// The meter the reports come from: --meter, else GM_METER; "" unknown.
std::optional<Failure> meter_of_add(const Invocation& in, std::string* meter) {
  meter->clear();
  if (in.meter) {
    *meter = *in.meter;
    return std::nullopt;
  }
  const char* bench = std::getenv("GM_METER");
  if (bench == nullptr || bench[0] == '\0') return std::nullopt;
  if (std::string message = meter_id_error("GM_METER", bench); !message.empty()) {
    return Failure{kExitUsage, message};
  }
  *meter = bench;
  return std::nullopt;
}

struct ReadFile {
  std::string file;
  ReadResult result;
};

// All files in one transaction, read one after another inside it: a
// bad file, an interruption or a lost server stores none of them. A
// transaction the database refuses for running into another bench's is
// run again with the files already read.
int archive_add(const Invocation& in) {
  std::string meter;
  if (std::optional<Failure> bad = meter_of_add(in, &meter)) return fail(*bad);
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kWrite, &status);
  if (!archive) return status;
  std::vector<ReadFile> read;
  std::vector<std::string> lines;
  std::optional<Failure> failure = in_one_transaction(*archive, [&]() -> std::optional<Failure> {
    lines.clear();
    for (std::size_t i = 0; i < in.operands.size(); ++i) {
      if (i == read.size()) {
        const std::string& file = in.operands[i];
        read.push_back({file, read_report_file(file)});
        const ReadResult& result = read.back().result;
        if (!result.report) {
          return Failure{result.error.exit_status, result.error.message()};
        }
        if (result.lf_line_ends) say("warning: " + lf_warning(file));
      }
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
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return emit(std::nullopt, text);
}

int archive_list(const Invocation& in) {
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kRead, &status);
  if (!archive) return status;
  std::vector<StoredReport> reports;
  ReportFilter filter{in.probe, in.meter, std::nullopt, in.since};
  if (std::optional<Failure> failure = archive->list(filter, &reports)) return fail(*failure);
  return emit(std::nullopt,
              in.listing == ListingFormat::kJson ? list_json(reports) : list_text(reports));
}

// The report in `stored`'s bytes; 65 when they no longer read as one.
int read_stored(const StoredReport& stored, std::optional<Report>* report) {
  ReadResult result = parse_report(stored.bytes, stored.file_name);
  if (!result.report) {
    return fail({kExitNotReport, "archive entry " + std::to_string(stored.id) +
                                     " does not read as a report: " + result.error.message()});
  }
  *report = std::move(result.report);
  return 0;
}

// The stored report `id`, read back from its bytes.
int stored_report(const Invocation& in, StoredReport* stored, std::optional<Report>* report) {
  int status = 0;
  std::unique_ptr<Archive> archive = open_archive(in, Archive::Access::kRead, &status);
  if (!archive) return status;
  bool found = false;
  if (std::optional<Failure> failure = archive->get(in.id, stored, &found)) return fail(*failure);
  if (!found) {
    return fail({kExitNoInput, "no report with id " + std::to_string(in.id) + " in " +
                                   archive->where() + "; archive list shows the ids"});
  }
  return report != nullptr ? read_stored(*stored, report) : 0;
}

int archive_show(const Invocation& in) {
  StoredReport stored;
  std::optional<Report> report;
  if (int status = stored_report(in, &stored, &report)) return status;
  std::string text = "id " + std::to_string(stored.id) + ", meter " +
                     (stored.meter.empty() ? "unknown" : printable(stored.meter)) + ", unloaded " +
                     stored.unloaded_at + ", added " + stored.added_at + ", sha256 " +
                     stored.sha256 + "\n" + show_text(*report);
  return emit(std::nullopt, text);
}

int archive_export(const Invocation& in) {
  StoredReport stored;
  if (int status = stored_report(in, &stored, nullptr)) return status;
  return emit(in.output, stored.bytes);
}

// Every report of the archive into --to, bytes, hash, meter and time of
// adding kept; those already there (the same bytes) are skipped. One
// transaction on the side copied into.
int archive_copy(const Invocation& in) {
  if (std::optional<Failure> bad = password_on_command_line("--to", in.to)) return fail(*bad);
  int status = 0;
  std::unique_ptr<Archive> from = open_archive(in, Archive::Access::kRead, &status);
  if (!from) return status;
  std::vector<StoredReport> listed;
  if (std::optional<Failure> failure = from->list({}, &listed)) return fail(*failure);
  std::vector<StoredReport> stored;
  std::vector<Report> reports;
  for (const StoredReport& summary : listed) {
    StoredReport full;
    bool found = false;
    if (std::optional<Failure> failure = from->get(summary.id, &full, &found))
      return fail(*failure);
    if (!found) continue;  // gone since the list, through another program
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
  target.db = in.to;
  std::unique_ptr<Archive> to = open_location(target, *in.to, Archive::Access::kWrite, &status);
  if (!to) return status;
  std::size_t copied = 0;
  std::optional<Failure> failure = in_one_transaction(*to, [&]() -> std::optional<Failure> {
    copied = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      AddOutcome outcome;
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
  return emit(std::nullopt, "copied " + std::to_string(copied) + " of " +
                                std::to_string(stored.size()) + " reports to " + to->where() +
                                " (" + std::to_string(stored.size() - copied) +
                                " already there)\n");
}

// The reports of `filter` as their factors rows give them: the stored
// factor texts, so the changes are those of the reports' digits.
int history_entries(Archive& archive, const ReportFilter& filter,
                    std::vector<HistoryEntry>* entries) {
  std::vector<StoredFactors> stored;
  if (std::optional<Failure> failure = archive.list_factors(filter, &stored)) return fail(*failure);
  for (StoredFactors& rows : stored) {
    std::string error;
    std::optional<Report> report = report_from_rows(rows, &error);
    if (!report) {
      return fail({kExitNotReport, "archive entry " + std::to_string(rows.stored.id) + " in " +
                                       archive.where() + " does not read as a report: " + error});
    }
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
    if (probe_table != in.probe.has_value()) continue;
    if (!in.table || *in.table == t) tables.push_back(t);
  }
  return tables;
}

int history(const Invocation& in) {
  std::optional<ImageFormat> format;
  if (in.output) {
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
    std::string whose =
        in.probe ? "probe " + *in.probe
                 : "meter " + printable(*in.meter) + " channel " + std::to_string(*in.channel);
    return fail({kExitNoInput, "no report of " + whose + " in " + archive->where()});
  }
  std::vector<std::size_t> tables = history_tables(in);
  if (in.output) {
    std::vector<Calibration> calibrations;
    for (const HistoryEntry& e : entries) {
      calibrations.push_back({e.report.when, &e.report});
    }
    std::string title = in.probe ? "Drift of probe " + *in.probe
                                 : "Drift of meter " + printable(*in.meter) + " channel " +
                                       std::to_string(*in.channel);
    if (int drawn = draw(*in.output, *format, title, [&](const std::string& temporary) {
          return drift_plot_script(calibrations, tables, *format, temporary);
        })) {
      return drawn;
    }
  }
  return emit(std::nullopt, in.listing == ListingFormat::kJson
                                ? history_json(subject, entries, tables)
                                : history_text(subject, entries, tables));
}

}  // namespace

int run_command(const Invocation& in) {
  switch (in.command) {
    case Command::kNone:
      return 0;
    case Command::kShow:
      return show(in);
    case Command::kExport:
      return export_reports(in);
    case Command::kDiff:
      return diff(in);
    case Command::kPlot:
      return plot(in);
    case Command::kHtml:
      return html(in);
    case Command::kArchiveAdd:
      return archive_add(in);
    case Command::kArchiveList:
      return archive_list(in);
    case Command::kArchiveShow:
      return archive_show(in);
    case Command::kArchiveExport:
      return archive_export(in);
    case Command::kArchiveCopy:
      return archive_copy(in);
    case Command::kHistory:
      return history(in);
  }
  return 0;
}

int run_gmreport(int argc, char** argv) {
  Invocation in = parse_command_line(argc, argv);
  int status;
  if (!in.error.empty()) {
    status = report_usage_error("gmreport", in.error);
  } else if (in.help) {
    status = emit(std::nullopt,
                  in.command_name.empty() ? usage_text() : command_usage_text(in.command_name));
  } else if (in.version) {
    status = emit(std::nullopt, gm::version_text("gmreport"));
  } else {
    status = run_command(in);
  }
  // diff speaks as diff(1) does: anything but "same" and "different" is
  // trouble, except a bad command line, which is a usage error as in
  // every other command.
  if (in.error.empty() && in.command == Command::kDiff && status != 0 && status != 1) status = 2;
  return status;
}

}  // namespace gm::gmreport
