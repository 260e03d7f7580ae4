// gmreport's command line: a command word (two for archive), its files or
// id, and options anywhere on the line, read by the suite's
// parse_options() with the GNU spellings gmreport has always taken
// (`--name=value` or `--name value`, a unique prefix of a name, `-o FILE`
// or `-oFILE`, `-hV`; `--` ends them).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gmreport/plots.h"

namespace gm::gmreport {

enum class Command {
  kNone,  // --help or --version alone
  kShow,
  kExport,
  kDiff,
  kPlot,
  kHtml,
  kArchiveAdd,
  kArchiveList,
  kArchiveShow,
  kArchiveExport,
  kArchiveCopy,
  kHistory,
};

enum class ExportFormat { kJson, kCsv };

// What archive list and history write: a table for people, or JSON.
enum class ListingFormat { kText, kJson };

struct Invocation {
  Command command = Command::kNone;
  std::string command_name;           // "show", "archive add": for messages and --help
  std::vector<std::string> operands;  // files, or the id
  bool help = false;
  bool version = false;
  std::optional<std::string> output;
  std::optional<ExportFormat> format;
  double tolerance_ppm = 0;
  std::optional<std::string> db;
  std::optional<std::string> probe;
  std::optional<std::string> meter;  // archive add, list, history
  std::optional<int> channel;        // history --meter
  std::optional<std::string> since;  // archive list: "YYYY-MM-DD"
  std::optional<std::string> to;     // archive copy: the archive copied into
  ListingFormat listing = ListingFormat::kText;
  std::optional<std::size_t> table;  // index into table_layouts()
  std::optional<std::string> plot;   // history: the older name of --output
  std::optional<FactorView> view;    // plot, html; default_view() when not given
  std::chrono::milliseconds wait{10000};
  long long id = 0;            // archive show, archive export
  std::vector<long long> ids;  // show, html: stored reports, after the files

  std::string error;  // a usage error, without "gmreport: "; empty when the line is good
};

Invocation parse_command_line(int argc, char** argv);

// "" when `value` is a meter id (1 to 64 visible ASCII characters),
// else the usage message, naming `option` ("--meter", "GM_METER").
std::string meter_id_error(const std::string& option, const std::string& value);

std::string usage_text();

// The help of one command (`name` as in Invocation::command_name): its
// line of the usage and the options it takes, as usage_text() words
// them; usage_text() itself for a name that is no command.
std::string command_usage_text(const std::string& name);

}  // namespace gm::gmreport
