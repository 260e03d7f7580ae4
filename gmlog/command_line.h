// gmlog's command line: a logging run, or one of the subcommands that
// read logs (stats, convert, plot).
//
//   gmlog [--device=PATH | --sim[=FILE] | --gpib=ADDRESS] [--line=BAUD,FORMAT] [--channels=LIST]
//         [--interval=SECONDS | --fast] [--duration=TIME] [--count=N] [--reconnect=TIME]
//         [--mode=dc|ac|1..4] [--range=1..7|auto] [--peak] [--lock] [--unit=G|kG|mT|T]
//         [--limit=CH:LOW:HIGH[:HYST]]... [--stop-on-alarm]
//         [--output=FILE] [--format=csv|tsv|jsonl|influx] [--append | --overwrite] [--plain]
//         [--no-hangup] [--trace=FILE]
//   gmlog stats LOG...
//   gmlog convert LOG --format=FORMAT [--output=FILE]
//   gmlog plot LOG... --output=OUT.svg|OUT.png
//   gmlog push LOG... --to=TARGET... [--meter=ID]
//   gmlog db init --to=TARGET...
//   gmlog runs --from=TARGET [--meter=ID] [--since=TIME] [--format=json]
//   gmlog pull RUN --from=TARGET --output=FILE
//
// TIME is seconds, or a number with s, m, h or d ("90", "15m", "8h").
// Every mistake is a usage error (exit status 64) naming the option.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/cli/program_options.h"
#include "gmlog/log_settings.h"
#include "platform/line_format.h"

namespace gm::gmlog {

enum class Command {
  kLog,
  kStats,
  kConvert,
  kPlot,
  kPush,
  kDbInit,
  kRuns,
  kPull,
  kHelp,
  kPlotHelp,
  kVersion,
  kListPorts
};

struct GmlogCommandLine {
  Command command = Command::kLog;
  LogSettings settings;
  LineFormat line_format;
  std::string line_address;         // "sim", "sim:FILE" or a device path
  std::optional<std::string> gpib;  // --gpib: the controller (hosts/gpib_address.h) instead
  std::optional<std::string> output;
  bool format_given = false;
  bool append = false;
  bool overwrite = false;  // --overwrite: a log file that exists is replaced, not refused
  bool plain = false;
  std::optional<std::string> trace;
  std::vector<std::string> logs;         // stats, convert
  std::vector<std::string> limit_texts;  // every --limit value
  std::vector<std::string> targets;      // every --to value (push, db init)
  std::optional<std::string> meter;      // --meter (push, runs)
  std::optional<std::string> from;       // --from (runs, pull)
  std::optional<std::string> since;      // --since (runs)
  bool runs_json = false;                // runs --format=json
  std::string error;                     // a usage error when not empty
};

// `default_device` is the device when neither --device, --sim nor GM_COM1
// names one.
GmlogCommandLine parse_gmlog_command_line(int argc, const char* const* argv,
                                          const std::string& default_device);

// "9600,8N1", "4800,7O1" (the line format's own form, 50 baud or more):
// nullopt for anything else.
std::optional<LineFormat> parse_line_text(const std::string& text);

// Seconds, or a number with s, m, h or d; nullopt for anything else or 0.
std::optional<std::chrono::nanoseconds> parse_duration(const std::string& text);

extern const char kGmlogUsage[];
// What `gmlog plot --help` shows: the plot command alone.
extern const char kGmlogPlotUsage[];

}  // namespace gm::gmlog
