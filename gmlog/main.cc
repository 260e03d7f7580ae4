// gmlog: the field logger. main() reads the options, opens the line and
// the log, and hands them to the logger (field_logger.h) or to the log
// tools (log_tools.h).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/exchange_trace.h"
#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "common/cli/program_trace.h"
#include "gmlog/appended_log.h"
#include "gmlog/command_line.h"
#include "gmlog/field_logger.h"
#include "gmlog/gpib_meter_link.h"
#include "gmlog/line_timing.h"
#include "gmlog/live_display.h"
#include "gmlog/log_tools.h"
#include "gmlog/plot_command.h"
#include "gmlog/push_command.h"
#include "gmlog/run_id.h"
#include "gmlog/runs_command.h"
#include "hosts/default_device.h"
#include "hosts/host_clock.h"
#include "hosts/ie488_open.h"
#include "hosts/open_serial_line.h"
#include "hosts/port_listing.h"
#include "platform/file_store.h"
#include "platform/host_name.h"
#include "platform/interrupts.h"
#include "platform/random_source.h"
#include "platform/record_file.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"

namespace gm::gmlog {
namespace {

// Hands `status` back unchanged, so that a caller can report and return in one statement.
int fail(int status, const std::string& message) {
  std::fprintf(stderr, "gmlog: %s\n", message.c_str());
  return status;
}

// Rebuilds the command line for the start record. The first word is fixed as "gmlog", whatever
// path the program was started by; the others follow in order, quoted where needed: the argument
// --output=my log.csv comes out as '--output=my log.csv'.
std::string command_text(int argc, char** argv) {
  std::string text = "gmlog";
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // An empty argument counts as not plain, so it shows as '' instead of vanishing between two
    // blanks.
    bool plain = !word.empty() && word.find_first_of(" \t'\"\\$") == std::string::npos;
    // Appended piece by piece: GCC 12's false -Wrestrict at -O3 trips on
    // "literal" + std::string&&.
    text += ' ';
    if (!plain) text += '\'';
    text += word;
    if (!plain) text += '\'';
  }
  return text;
}

// What a run tells the person: a line per reading and event on `lines`
// (null for none), the summary there or else on standard error, and what
// to act on on standard error.
class PersonMessages : public RunNotices {
 public:
  // Set by log_field() before the logger runs, and not owned here. While it is null, readings and
  // events are passed over without a word, but the messages on standard error still come.
  std::FILE* lines = nullptr;

  void reading(const ReadingRecord& reading) override {
    if (lines == nullptr) return;
    // The value as the JSON forms write it.
    std::string value = reading.value ? Record(*reading.value).dump() : "";
    std::fprintf(lines, "%s  ch%d  %6llu  %-14s %-3s %s\n", reading.utc.c_str(), reading.channel,
                 static_cast<unsigned long long>(reading.channel_seq), value.c_str(),
                 reading.unit.c_str(), reading.status.c_str());
    // Flushed line by line, so that a reader behind a pipe sees each reading as it comes and not
    // when a buffer fills.
    std::fflush(lines);
  }
  void event(const EventRecord& event) override {
    if (lines == nullptr) return;
    // An event of one channel (a range change, an alarm) names it, as a
    // reading line does.
    std::string channel = event.channel ? "ch" + std::to_string(*event.channel) + "  " : "";
    std::fprintf(lines, "%s  %s%s  %s\n", event.utc.c_str(), channel.c_str(), event.kind.c_str(),
                 event.detail.c_str());
    std::fflush(lines);
  }
  void summary(const std::string& text) override {
    // Without lines, standard output may be carrying the records themselves, and a summary there
    // would end up inside the log.
    std::FILE* f = lines != nullptr ? lines : stderr;
    std::fputs(text.c_str(), f);
    std::fflush(f);
  }
  void set_up_refused(const std::string& device, const std::string& command, int attempts,
                      const std::string& last_reply) override {
    std::fprintf(stderr, "gmlog: %s did not accept %s after %d tries (last reply \"%s\")\n",
                 device.c_str(), command.c_str(), attempts, raw_text(last_reply).c_str());
  }
  void contact_ended(const std::string& device, bool lost, bool tried_again) override {
    // The two flags pick one of four phrases. A device that went away and was tried again "did not
    // come back"; a meter that only fell silent and was not tried again "stopped answering".
    std::fprintf(stderr, "gmlog: %s %s; check the cable and the meter, then run again\n",
                 device.c_str(),
                 tried_again ? (lost ? "did not come back" : "did not answer again")
                             : (lost ? "was lost" : "stopped answering"));
  }
  void panel_left_locked(const std::string& device) override {
    std::fprintf(stderr, "gmlog: %s did not unlock its front panel (LO1); unlock it by hand\n",
                 device.c_str());
  }
  void never_answered(const std::string& device, std::uint64_t readings) override {
    std::fprintf(stderr,
                 "gmlog: no answer from %s in %llu reading%s; check the cable and the meter, "
                 "then run again\n",
                 device.c_str(), static_cast<unsigned long long>(readings),
                 readings == 1 ? "" : "s");
  }
  void away_at_the_end(const std::string& device, bool lost) override {
    std::fprintf(stderr, "gmlog: %s %s before the end of the run; check the cable and the meter\n",
                 device.c_str(), lost ? "did not come back" : "did not answer again");
  }
  void write_failed(const OsError& error) override {
    std::fprintf(stderr, "gmlog: %s; the log is whole up to its last record\n",
                 describe(error).c_str());
  }
};

// Loads and converts the whole log before the output is opened. A source that cannot be read or
// parsed therefore leaves an existing output file as it was.
int convert(const GmlogCommandLine& c) {
  LoadedLog log;
  if (!load_log_for_reading(c.logs.front(), &log, stderr)) return log.exit_status;
  std::string text = convert_records(log.parsed.records, c.settings.format);
  std::unique_ptr<RecordFile> file;
  if (c.output) {
    RecordFileOpen opened = open_record_file(*c.output, RecordFileMode::kOverwrite);
    if (!opened.file) return fail(kExitCantCreate, "cannot " + describe(*opened.error));
    file = std::move(opened.file);
  } else {
    file = standard_output_record_file();
  }
  if (std::optional<OsError> error = file->append(text))
    return fail(kExitWriteError, describe(*error));
  // An append that succeeded may still fail to reach the disk, so the exit status is 0 only after
  // the sync has succeeded as well.
  if (std::optional<OsError> error = file->sync()) return fail(kExitWriteError, describe(*error));
  return 0;
}

// gmlog pull: the run's log from the database into a new file.
int pull(const GmlogCommandLine& c) {
  // Filled in by pulled_log() when it returns no text, and then the exit status of the command.
  int status = 0;
  std::optional<std::string> text = pulled_log(*c.from, c.logs.front(), stderr, &status);
  if (!text) return status;
  // Opened only once the text is here, so a failed fetch leaves no empty file behind. The mode is
  // fixed at kNew: --overwrite is not consulted here. The command line must have given an output,
  // as it is dereferenced unchecked.
  RecordFileOpen opened = open_record_file(*c.output, RecordFileMode::kNew);
  if (!opened.file) return fail(kExitCantCreate, "cannot " + describe(*opened.error));
  if (std::optional<OsError> error = opened.file->append(*text))
    return fail(kExitWriteError, describe(*error));
  if (std::optional<OsError> error = opened.file->sync())
    return fail(kExitWriteError, describe(*error));
  return 0;
}

// The log --append continues: its start record and last sequence numbers.
// An empty file gets a new log; a tail after the last whole line (a line
// cut by a kill, a power cut's NUL bytes) is cut away, with a warning.
bool read_appended(const std::string& path, const LogSettings& settings, LogOutputs* out,
                   int* status) {
  LoadedLog log = load_log(path);
  // The verdict is reached before anything in the file is changed. Each refusal sets *status and
  // returns false, with *out untouched.
  AppendedLog appended = appended_log(log, settings);
  switch (appended.verdict) {
    case AppendVerdict::kNewLog:
      // *out keeps its initial values, so the logger has no earlier start record or sequence
      // numbers to go on from.
      return true;
    case AppendVerdict::kUnreadable:
      *status = fail(log.exit_status, log.error);
      return false;
    case AppendVerdict::kOtherForm:
      *status = fail(kExitUsage, path + " is a " + format_name(log.format) + " log, not " +
                                     format_name(settings.format));
      return false;
    case AppendVerdict::kOtherSettings:
      *status = fail(kExitUsage, path +
                                     " was logged with other settings (device, line, channels, "
                                     "interval or unit); log to a new file");
      return false;
    case AppendVerdict::kContinue:
      break;
  }
  out->appended_start = appended.start;
  out->last_seq = appended.last_seq;
  out->last_channel_seq = appended.last_channel_seq;
  if (appended.cut_tail) {
    std::error_code error;
    // The cut must come before the logger appends: otherwise its first record would be joined to
    // the unfinished line. With whole lines up to byte 4096 in a file of 4130 bytes, the last 34
    // go.
    std::filesystem::resize_file(path, appended.whole_length, error);
    if (error) {
      *status = fail(kExitIoError, "cannot cut the unfinished last line from " + path + ": " +
                                       error.message() + "; check the rights to write it");
      return false;
    }
    // Said only once the cut has succeeded; after a failed one the error above stands alone.
    std::fprintf(stderr, "gmlog: %s:%s\n", path.c_str(), tail_warning(log.parsed, true).c_str());
  }
  return true;
}

// The log file, held for this run alone: continued with --append, else a
// new file (one with bytes in it only with --overwrite).
std::unique_ptr<RecordFile> open_log(const std::string& path, const GmlogCommandLine& c,
                                     int* status) {
  // --append wins when both flags are set, so a log to be continued is not opened for overwriting.
  RecordFileMode mode = c.append      ? RecordFileMode::kAppend
                        : c.overwrite ? RecordFileMode::kOverwrite
                                      : RecordFileMode::kNew;
  RecordFileOpen opened = open_record_file(path, mode);
  if (opened.file) return std::move(opened.file);
  const OsError& error = *opened.error;
  // Each kind of failure gets advice that fits it. A missing file counts as missing input only
  // with --append, where the log was expected to exist; for a new log the same ENOENT means that
  // the path cannot be created.
  if (error.error_number == EEXIST) {
    *status =
        fail(kExitCantCreate, path + " exists; continue it with --append or give another name");
  } else if (error.error_number == EBUSY) {
    *status = fail(kExitCantCreate,
                   "cannot " + describe(error) + "; let that run end, or give another --output");
  } else {
    *status = fail(c.append && error.error_number == ENOENT ? kExitNoInput : kExitCantCreate,
                   "cannot " + describe(error));
  }
  return nullptr;
}

// Names the log by the current UTC time, to the second. The first 19 characters, such as
// 2031-05-01T12:34:56, lose their dashes and colons and give gmlog-20310501T123456Z.csv.
std::string default_log_name() {
  std::string utc = utc_text(host_clock().wall_now());
  std::string name = "gmlog-";
  for (char ch : utc.substr(0, 19)) {
    if (ch != '-' && ch != ':') name += ch;
  }
  return name + "Z.csv";
}

// Sets up a run in a fixed order: settings, log file, trace, display, interrupt handlers, and the
// device last, so a log that cannot be opened ends the run before the meter is touched. The
// outputs hold plain pointers to the messages, records and display, which are locals here and must
// be declared before the logger so that they outlive it.
int log_field(GmlogCommandLine& c, int argc, char** argv) {
  LogSettings& s = c.settings;
  s.command_line = command_text(argc, argv);
  s.device = c.line_address;
  s.line = to_string(c.line_format);
  s.host = host_name();
  UuidBytes random{};
  // Comes before the log is opened, so a run that gets no id leaves no file behind.
  if (std::optional<OsError> error = fill_random(random)) {
    return fail(kExitSoftware, "cannot " + describe(*error) + "; the run needs an id");
  }
  s.run_id = random_run_id(random);

  LogOutputs outputs;
  PersonMessages messages;
  outputs.notices = &messages;
  std::unique_ptr<RecordFile> records;
  bool terminal = standard_output_is_terminal();
  // The path is empty when no --output is given and standard output is not a terminal; the records
  // then go to standard output instead of a file.
  std::string path = c.output.value_or(terminal ? default_log_name() : "");
  if (!path.empty()) {
    int status = 0;
    records = open_log(path, c, &status);
    if (!records) return status;
    // Read once it is held: no other run can add to it meanwhile.
    if (c.append && !read_appended(path, s, &outputs, &status)) return status;
    // A logger in a pipeline or under cron keeps standard output quiet:
    // lines only on a terminal or when asked for (the summary then goes
    // to standard error).
    if (terminal || c.plain) messages.lines = stdout;
    // A name made up here has to be told to the person. With the live display on, the path is
    // handed to the display instead.
    if (!c.output && (c.plain || !terminal)) std::printf("gmlog: logging to %s\n", path.c_str());
  } else {
    // messages.lines stays null on this branch, which keeps reading and event lines out of the
    // records.
    records = standard_output_record_file();
    outputs.records_to_standard_output = true;
  }
  outputs.records = records.get();

  ProgramTrace program_trace("gmlog", host_clock());
  if (!program_trace.open(c.trace, c.line_address)) return kExitCantCreate;
  ExchangeTrace& trace = program_trace.trace();

  // On a terminal, unless --plain: the live display instead of lines.
  std::unique_ptr<TerminalConsole> console;
  std::unique_ptr<LiveDisplay> display;
  if (terminal && !c.plain) {
    console = std::make_unique<TerminalConsole>();
    // A mode or range not given on the command line shows as "as set"; a given one shows as its
    // number.
    auto setting = [](const std::optional<int>& v) {
      return v ? std::to_string(*v) : std::string("as set");
    };
    display = std::make_unique<LiveDisplay>(
        *console, s.channels,
        "gmlog  " + c.line_address + "  " + (c.gpib ? std::string("GPIB") : s.line), path,
        unit_name(s.unit), setting(s.mode), s.auto_range ? std::string("auto") : setting(s.range),
        host_clock());
    outputs.display = display.get();
    // Lines printed now would run through the display. The summary moves to standard error along
    // with them, as summary() falls back to it.
    messages.lines = nullptr;
    // The terminal's sequence to clear the whole screen, sent before the display first draws.
    console->write("\x1b[2J");
  }
  // In place before the device is opened, and so before any command can be sent to the meter.
  install_interrupt_handlers();
  if (s.no_hangup) ignore_hangup();
  if (c.gpib) {
    GpibOpenResult bus = open_gpib_controller(*c.gpib, "give another --gpib");
    if (!bus.controller)
      return fail(bus.exit_status != 0 ? bus.exit_status : kExitNoLink, bus.error);
    std::string where = *c.gpib;
    // Holds its own copy of the address and gives the link a fresh controller after a loss. Only
    // the controller is passed on: a failed try yields null and its error text is dropped.
    ControllerOpener opener = [where]() { return open_gpib_controller(where).controller; };
    GpibMeterLink link(std::move(bus.controller), std::chrono::seconds(1), trace, host_clock(),
                       opener);
    FieldLogger logger(s, link, std::move(outputs), host_clock());
    int status = logger.run();
    // The trace is closed after the run and does not change the exit status, which is the logger's
    // own.
    program_trace.finish(", the log is not affected");
    return status;
  }
  LineOpenResult opened = open_serial_line(c.line_address, 0);
  if (!opened.line) {
    std::string why = opened.error ? describe(*opened.error) : "open " + c.line_address;
    // The opener's own exit status is used when it gives one; 0 stands for none and becomes
    // kExitNoLink.
    return fail(opened.exit_status != 0 ? opened.exit_status : kExitNoLink,
                "cannot " + why + "; check the device, or give another --device");
  }
  std::string address = c.line_address;
  // Called by SerialMeterLink::reopen(), which closes the old line first and sets the line format
  // on the new one, so the format is not needed here. Null means that the device cannot be opened
  // yet.
  LineOpener opener = [address]() { return open_serial_line(address, 0).line; };

  LineTiming timing = line_timing(c.line_format, s);
  // Only a warning: the run goes on at the interval asked for. A slot of 0.25 s, for example, is
  // reported as at most 4.0 readings a second.
  if (timing.interval_too_short) {
    std::fprintf(stderr,
                 "gmlog: %s carries at most %.1f readings a second of %zu channel(s); one every "
                 "%g s cannot be kept, and each slot missed counts as an overrun\n",
                 to_string(c.line_format).c_str(), 1.0 / timing.slot_seconds, s.channels.size(),
                 std::chrono::duration<double>(s.interval).count());
  }
  // The reply time-out also sets how long the link settles after a failed attempt. With 200 ms,
  // the meter must be quiet for 210 ms, and at least 410 ms must have passed since the command.
  // The character time, plus 200 microseconds, is the guard in which a late reply gives itself
  // away.
  SerialMeterLink link(std::move(opened.line), c.line_format, timing.reply_timeout,
                       timing.character_time, trace, host_clock(), opener);
  FieldLogger logger(s, link, std::move(outputs), host_clock());
  int status = logger.run();
  program_trace.finish(", the log is not affected");
  return status;
}

int run(int argc, char** argv) {
  prepare_standard_streams();
  GmlogCommandLine c = parse_gmlog_command_line(argc, argv, com_default_device(0));
  // Checked before the command is looked at, since the cases below dereference options such as
  // c.from without a test of their own.
  if (!c.error.empty()) return report_usage_error("gmlog", c.error);
  switch (c.command) {
    case Command::kHelp:
      return write_program_text("gmlog", kGmlogUsage);
    case Command::kPlotHelp:
      return write_program_text("gmlog", kGmlogPlotUsage);
    case Command::kVersion:
      return write_program_text("gmlog", version_text("gmlog"));
    case Command::kListPorts:
      return write_program_text("gmlog", list_ports_text(0));
    case Command::kStats:
      return run_stats(c.logs, stdout, stderr);
    case Command::kConvert:
      return convert(c);
    case Command::kPlot:
      return run_plot(c);
    case Command::kPush: {
      const char* meter = std::getenv("GM_METER");
      std::optional<std::string> named = c.meter;
      // A meter named on the command line wins over GM_METER, and a variable that is set but empty
      // counts as not set.
      if (!named && meter != nullptr && meter[0] != '\0') named = meter;
      HostFileStore files;
      return run_push({c.logs, c.targets, named}, files, stdout, stderr);
    }
    case Command::kDbInit:
      return run_db_init(c.targets, stdout, stderr);
    case Command::kRuns:
      return run_runs({*c.from, c.meter, c.since, c.runs_json}, stdout, stderr);
    case Command::kPull:
      return pull(c);
    case Command::kLog:
      // The one case that does not return; it goes on to log_field() below.
      break;
  }
  // The raw arguments go along because the start record quotes the command line, not the parsed
  // options.
  return log_field(c, argc, argv);
}

}  // namespace
}  // namespace gm::gmlog

int main(int argc, char** argv) { return gm::gmlog::run(argc, argv); }
