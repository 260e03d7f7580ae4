/*
 * Turns the argument vector into an Invocation, and gives the help texts. Parsing goes in stages:
 * parse_options splits the words by kOptions, apply stores the option values, the rule table
 * settles which options and how many operands the command takes, and a last switch checks what
 * single commands need beyond that. A bad line is reported through the Invocation's error, which
 * keeps the first message found. Help for one command is cut out of the full usage text, so that
 * text is input to code as well as something to read.
 */
#include "gmreport/command_line.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "common/cli/program_options.h"
#include "gmreport/report_layout.h"

namespace gm::gmreport {
namespace {

using Arg = KnownOption::Argument;

// A new option needs more than its entry here: a branch in apply, which otherwise returns no
// message and drops the value, a place in the option set of each command that takes it, or the
// parser refuses it everywhere, and an entry under "Options:" in usage_text.
const KnownOption kOptions[] = {
    {"output", Arg::kRequired},  {"format", Arg::kRequired}, {"tolerance", Arg::kRequired},
    {"db", Arg::kRequired},      {"probe", Arg::kRequired},  {"table", Arg::kRequired},
    {"plot", Arg::kRequired},    {"wait", Arg::kRequired},   {"meter", Arg::kRequired},
    {"channel", Arg::kRequired}, {"since", Arg::kRequired},  {"to", Arg::kRequired},
    {"view", Arg::kRequired},    {"id", Arg::kRequired},     {"help", Arg::kNone},
    {"version", Arg::kNone},
};

// The spellings gmreport has always taken, getopt_long's: prefixes of
// the long names, and these short options alone or clustered.
const ShortOption kShortOptions[] = {{'o', "output"}, {'h', "help"}, {'V', "version"}};

// What one command accepts. The minimum counts operands and --id values together, the maximum
// counts operands alone. The operands text completes the sentence "NAME takes ...", as in "diff
// takes two report files, OLD and NEW".
struct CommandRule {
  Command command;
  std::set<std::string> options;  // besides --help and --version
  std::size_t min_operands, max_operands;
  const char* operands;  // for the message when the count is wrong
};

// Keyed by the command name as parse_command_line builds it, so a command of two words has exactly
// one space between them. The map is built on the first call and shared by the parser and
// command_usage_text.
const std::map<std::string, CommandRule>& rules() {
  static const std::size_t kMany = static_cast<std::size_t>(-1);
  static const std::map<std::string, CommandRule> kRules = {
      {"show",
       {Command::kShow, {"id", "db", "wait"}, 1, kMany, "one or more report files or --id=ID"}},
      {"export", {Command::kExport, {"format", "output"}, 1, kMany, "one or more report files"}},
      {"diff", {Command::kDiff, {"tolerance"}, 2, 2, "two report files, OLD and NEW"}},
      {"plot", {Command::kPlot, {"output", "view"}, 1, kMany, "one or more report files"}},
      {"html",
       {Command::kHtml,
        {"output", "view", "id", "db", "wait"},
        1,
        kMany,
        "one or more report files or --id=ID"}},
      {"archive add",
       {Command::kArchiveAdd, {"db", "wait", "meter"}, 1, kMany, "one or more report files"}},
      {"archive list",
       {Command::kArchiveList,
        {"db", "wait", "probe", "meter", "since", "format"},
        0,
        0,
        "no operands"}},
      {"archive show", {Command::kArchiveShow, {"db", "wait"}, 1, 1, "one archive id"}},
      {"archive export",
       {Command::kArchiveExport, {"db", "wait", "output"}, 1, 1, "one archive id"}},
      {"archive copy", {Command::kArchiveCopy, {"db", "wait", "to"}, 0, 0, "no operands"}},
      {"history",
       {Command::kHistory,
        {"db", "wait", "probe", "meter", "channel", "table", "output", "plot", "format"},
        0,
        0,
        "no operands"}},
  };
  return kRules;
}

// The whole text must be the number: "5ppm" stops before the end and is refused. from_chars
// ignores the locale, so the decimal sign is a point, and it also reads "inf" and "nan", which
// isfinite turns away. On failure *value may already have changed.
bool decimal(const std::string& text, double* value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// A serial number stays text, so it may be of any length and keeps its leading zeros.
bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A number from archive list: 1 or more.
bool archive_id(const std::string& text, long long* id) {
  // from_chars takes no leading space or plus sign and reports a number too large for long long as
  // an error. The comparison with end refuses "12x", and the last test refuses 0 and -3.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *id);
  return error == std::errc() && end == text.data() + text.size() && *id > 0;
}

// "YYYY-MM-DD", a day of the Gregorian calendar.
bool calendar_day(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // With these eight places known to be digits, the stoi calls below cannot throw.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  int year = std::stoi(text.substr(0, 4));
  int month = std::stoi(text.substr(5, 2));
  int day = std::stoi(text.substr(8, 2));
  // February has 29 days here, and the last line takes the 29th back outside leap years:
  // 2000-02-29 passes, while 1900-02-29 is refused because 1900 divides by 100 but not by 400.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day < 29 || leap;
}

// Applies one option's value; a message when it is not one it takes.
std::string apply(Invocation& in, const std::string& name, const std::string& value) {
  // An option given twice keeps its later value, except --id, which collects. Names are compared
  // in full, so a shortened spelling must have been resolved before this point. Whether the
  // command takes the option at all is checked later, in parse_command_line.
  if (name == "output") {
    if (value.empty()) return "--output needs a file name";
    in.output = value;
  } else if (name == "format") {
    if (value == "json") {
      in.format = ExportFormat::kJson;
    } else if (value == "csv") {
      in.format = ExportFormat::kCsv;
    } else {
      return "--format takes json or csv, not '" + value + "'";
    }
  } else if (name == "tolerance") {
    if (!decimal(value, &in.tolerance_ppm) || in.tolerance_ppm < 0) {
      return "--tolerance takes a number of ppm, 0 or more, not '" + value + "'";
    }
  } else if (name == "db") {
    if (value.empty()) return "--db needs an archive: a file name or a connection string";
    in.db = value;
  } else if (name == "probe") {
    if (!all_digits(value)) return "--probe takes a probe serial number, not '" + value + "'";
    in.probe = value;
  } else if (name == "table") {
    int index = table_index(value);
    // A negative index means no such table. The message lists the names from table_layouts, so it
    // follows that list when a table is added.
    if (index < 0) {
      std::string names;
      for (const TableLayout& t : table_layouts())
        names += std::string(names.empty() ? "" : ", ") + t.name;
      return "--table takes one of " + names + ", not '" + value + "'";
    }
    in.table = static_cast<std::size_t>(index);
  } else if (name == "meter") {
    if (std::string message = meter_id_error("--meter", value); !message.empty()) return message;
    in.meter = value;
  } else if (name == "channel") {
    // The whole text is compared, so "01" and "12" are refused and the first character below is
    // the channel's digit.
    if (value != "1" && value != "2" && value != "3") {
      return "--channel takes a channel number, 1 to 3, not '" + value + "'";
    }
    in.channel = value[0] - '0';
  } else if (name == "since") {
    if (!calendar_day(value)) return "--since takes a date, YYYY-MM-DD, not '" + value + "'";
    in.since = value;
  } else if (name == "to") {
    if (value.empty()) return "--to needs an archive: a file name or a connection string";
    in.to = value;
  } else if (name == "plot") {
    if (value.empty()) return "--plot needs a file name";
    in.plot = value;
  } else if (name == "view") {
    if (value == "deviation") {
      in.view = FactorView::kDeviation;
    } else if (value == "overlay") {
      in.view = FactorView::kOverlay;
    } else {
      return "--view takes deviation or overlay, not '" + value + "'";
    }
  } else if (name == "id") {
    long long id = 0;
    if (!archive_id(value, &id)) {
      return "--id takes an archive id (a number from archive list), not '" + value + "'";
    }
    // The ids stay in the order given, and a repeated id is kept twice.
    in.ids.push_back(id);
  } else if (name == "wait") {
    double seconds = 0;
    // The limit is one day. It also keeps the product below far inside the range of long long;
    // fractions are rounded to the nearest millisecond, so 2.5 becomes 2500 and 0.0004 becomes 0.
    if (!decimal(value, &seconds) || seconds < 0 || seconds > 86400) {
      return "--wait takes a number of seconds from 0 to 86400, not '" + value + "'";
    }
    in.wait = std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
  }
  return "";
}

// A probe's history, or a meter channel's; the tables of the one chosen.
std::string history_error(const Invocation& in) {
  // Even one of --meter and --channel clashes with --probe. The next test then asks for both of
  // them when there is no probe, so a line that passes has either a probe alone or a complete
  // meter channel.
  if (in.probe && (in.meter || in.channel)) {
    return "history takes --probe=SERIAL or --meter=ID --channel=N, not both";
  }
  if (!in.probe && !(in.meter && in.channel)) {
    return "history needs --probe=SERIAL, or --meter=ID with --channel=N";
  }
  if (in.table) {
    std::string name = table_layouts()[*in.table].name;
    // The prefix of the name tells whose table it is. For --probe=1042387 --table=chan_freq this
    // is false and the line is refused; with --meter and --channel the same table is accepted.
    bool probe_table = name.starts_with("probe_");
    if (in.probe && !probe_table) {
      return "--table=" + name +
             " is a table of the meter; history --probe shows the probe's own tables "
             "(probe_lin, probe_freq)";
    }
    if (!in.probe && probe_table) {
      return "--table=" + name +
             " is a table of the probe; history --meter shows the meter's own tables";
    }
  }
  return "";
}

// archive list and history write a table, or JSON with --format=json.
std::string listing_format(Invocation& in) {
  // Without --format, listing keeps the value it had in the new Invocation. The shared --format
  // option also takes csv, which export can write, so csv has to be refused here for the listing
  // commands.
  if (!in.format) return "";
  if (*in.format != ExportFormat::kJson) {
    return in.command_name + " writes a table, or JSON with --format=json; not csv";
  }
  in.listing = ListingFormat::kJson;
  return "";
}

}  // namespace

// The option text only opens the message, so the same rule can serve a meter id from another
// source under that source's name. The result is empty for a good id.
std::string meter_id_error(const std::string& option, const std::string& value) {
  bool visible = !value.empty() && value.size() <= 64;
  // Bytes of 0x80 and up fail whether char is signed or not: as negative values they are below the
  // space, as positive ones above 0x7F. An id is therefore plain ASCII, and its 64 bytes are 64
  // characters.
  for (char c : value) visible = visible && c > ' ' && c < 0x7F;
  if (visible) return "";
  return option + " takes a meter id (1 to 64 visible characters, no spaces), not '" + value + "'";
}

// The order of the checks decides which message a line with several mistakes gets: the parser's
// own error, then the first bad value, the command name, its options, the number of operands and
// last the command's own needs. The command field is set only after its name is found in the
// rules, so look at error, help and version before using it.
Invocation parse_command_line(int argc, char** argv) {
  Invocation in;
  ParsedOptions parsed = parse_options(argc, argv, kOptions, GnuSpellings{kShortOptions});
  in.error = parsed.error;
  for (const auto& [name, value] : parsed.in_order) {
    if (name == "help") {
      in.help = true;
    } else if (name == "version") {
      in.version = true;
    } else if (std::string message = apply(in, name, value.value_or("")); in.error.empty()) {
      in.error = message;
    }
  }
  const std::vector<std::string>& words = parsed.positional;
  // An error comes before help: a bad option value is reported even when --help is on the same
  // line.
  if (!in.error.empty()) return in;
  if (in.help || in.version) {
    // "gmreport plot --help" is about plot alone.
    std::string name = words.empty() ? "" : words[0];
    if (name == "archive" && words.size() > 1) name += " " + words[1];
    // A name that is not in the rules, such as "archive" alone, leaves command_name empty and is
    // no error here.
    if (in.help && rules().count(name) != 0) in.command_name = name;
    return in;
  }
  if (words.empty()) {
    in.error = "no command given";
    return in;
  }
  std::size_t used = 1;
  in.command_name = words[0];
  if (words[0] == "archive") {
    if (words.size() < 2) {
      in.error = "archive needs a command: add, list, show, export or copy";
      return in;
    }
    in.command_name += " " + words[1];
    // Counts the words that name the command; the operands start after them.
    used = 2;
  }
  auto rule = rules().find(in.command_name);
  if (rule == rules().end()) {
    in.error = words[0] == "archive" ? "unknown archive command '" + words[1] + "'"
                                     : "unknown command '" + words[0] + "'";
    return in;
  }
  in.command = rule->second.command;
  in.operands.assign(words.begin() + static_cast<long>(used), words.end());
  for (const auto& [name, value] : parsed.in_order) {
    // This must come before the count below: once it has passed, ids can hold something only for a
    // command that takes --id.
    if (name != "help" && name != "version" && rule->second.options.count(name) == 0) {
      in.error = "--" + name + " is not an option of " + in.command_name;
      return in;
    }
  }
  // show and html take stored reports in place of files, or beside them.
  std::size_t given = in.operands.size() + in.ids.size();
  // "show --id=5" has no operands but one report given, so it meets the minimum of 1. For diff
  // both limits are 2 and ids is empty, so exactly two files pass.
  if (in.operands.size() > rule->second.max_operands || given < rule->second.min_operands) {
    in.error = in.command_name + " takes " + rule->second.operands;
    return in;
  }
  switch (in.command) {
    case Command::kExport:
      if (!in.format) in.error = "export needs --format=json or --format=csv";
      break;
    case Command::kPlot:
      if (!in.output) in.error = "plot needs --output=OUT.svg or --output=OUT.png";
      break;
    case Command::kHistory:
      in.error = history_error(in);
      if (in.error.empty()) in.error = listing_format(in);
      // The same name given to both options is accepted, since it still asks for one plot.
      if (in.error.empty() && in.output && in.plot && *in.output != *in.plot) {
        in.error = "history draws one plot: give --output or --plot, not both";
      }
      // From here on output holds the plot's name whichever option gave it.
      if (in.plot) in.output = in.plot;
      break;
    case Command::kArchiveList:
      in.error = listing_format(in);
      break;
    case Command::kArchiveCopy:
      if (!in.to) in.error = "archive copy needs --to=ARCHIVE";
      break;
    case Command::kArchiveShow:
    case Command::kArchiveExport: {
      // The rules give these commands a minimum of one operand and no --id, so the count check has
      // made sure that this element exists.
      const std::string& id = in.operands[0];
      if (!archive_id(id, &in.id)) {
        in.error =
            in.command_name + " takes an archive id (a number from archive list), not '" + id + "'";
      }
      break;
    }
    default:
      break;
  }
  return in;
}

namespace {

// The entries of the block under `heading` (its lines up to an empty
// line) for which `keep` holds. An entry is a line that starts within its
// first eight columns, with the lines after it that start further right.
template <typename Keep>
std::string entries_of(const std::string& text, const std::string& heading, Keep keep) {
  std::string kept;
  bool in_block = false, keeping = false;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack its newline; end is then npos, substr takes the rest and start moves
    // to the end of the text, which stops the loop.
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!in_block) {
      in_block = line == heading;
      continue;
    }
    if (line.empty()) break;
    // keep is asked only at the first line of an entry. Its answer holds for the lines further
    // right until the next entry begins.
    if (line.find_first_not_of(' ') < 8) keeping = keep(line);
    if (keeping) kept += line + "\n";
  }
  return kept;
}

// The long option an entry of Options: is about ("output" of
// "  -o, --output=FILE  ...").
std::string option_of(const std::string& entry) {
  // The search for two dashes passes over a short option before it. The name ends at "=" or a
  // space, so "--help" followed by its description gives "help". An entry without a long option
  // gives "", which is in no command's set.
  std::size_t dashes = entry.find("--");
  if (dashes == std::string::npos) return "";
  std::size_t end = entry.find_first_of("= ", dashes);
  return entry.substr(dashes + 2, end == std::string::npos ? std::string::npos : end - dashes - 2);
}

}  // namespace

// Builds the help of one command from the matching entries of usage_text and the options its rule
// allows, so a change to either shows up here. A name that is not in the rules, the empty one
// included, gives the full text.
std::string command_usage_text(const std::string& name) {
  auto rule = rules().find(name);
  if (rule == rules().end()) return usage_text();
  std::string usage = usage_text();
  std::string entry = entries_of(usage, "Commands:", [&](const std::string& line) {
    // The name must start right after the indent of two and end at a space or the line's end. So
    // "show" finds its own entry but not "archive show", and a name cannot match the start of a
    // longer word.
    return line.compare(2, name.size(), name) == 0 &&
           (line.size() == name.size() + 2 || line[name.size() + 2] == ' ');
  });
  // "  plot FILE... --output=OUT.svg|OUT.png" and what it does, from the
  // rest of its first line and the lines after it; a command with several
  // forms has an entry for each.
  std::string synopsis, about;
  for (std::size_t start = 0; start < entry.size();) {
    std::size_t end = entry.find('\n', start);
    std::string line = entry.substr(start, end - start);
    // entries_of ends each line it keeps with a newline, so end is always found here.
    start = end + 1;
    if (line.find_first_not_of(' ') < 8) {
      // Two spaces in a row part the synopsis from its description. "  diff OLD NEW", then a wide
      // gap, gives "diff OLD NEW" and leaves the rest for the description. Where there is no gap,
      // the whole line is synopsis and the description starts on the next line.
      std::size_t gap = line.find("  ", 2);
      synopsis += std::string(synopsis.empty() ? "Usage: " : "  or:  ") + "gmreport " +
                  line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2) + "\n";
      line = gap == std::string::npos ? "" : line.substr(gap);
    }
    std::size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos) about += "  " + line.substr(text) + "\n";
  }
  std::string options = entries_of(usage, "Options:", [&](const std::string& line) {
    std::string option = option_of(line);
    // These two are left out of the rules' option sets but belong in the help of each command.
    if (option == "help" || option == "version") return true;
    return rule->second.options.count(option) != 0;
  });
  return synopsis + about + "\nOptions:\n" + options;
}

// command_usage_text reads this text, so its layout matters. The headings "Commands:" and
// "Options:" stand alone on their lines, and an empty line ends a block, so none may stand between
// two entries. Entries start before column 8 and their further lines at column 8 or later. A
// synopsis holds no two spaces in a row, or its tail would be taken for description.
std::string usage_text() {
  return R"(Usage: gmreport COMMAND [OPTION]... [FILE]...
Read, check, export, compare, plot and archive the calibration reports that
caldump writes, one file per meter channel.

Commands:
  show FILE... [--id=ID]...    channel, date, probe and, per table, the number of
                               pairs, the factor range and every factor not 1.0
  export --format=json|csv FILE...
                               the reports for a spreadsheet or a script
  diff OLD NEW                 the factors that moved between two reports; a
                               change of probe first
  plot FILE... --output=OUT.svg|OUT.png
                               one panel per table against the nominal values:
                               each report's change from the first in ppm, or
                               the factors overlaid (needs gnuplot)
  html FILE... [--id=ID]...    one self-contained page: header data, plots and
                               tables, ready to print on A4 (needs gnuplot)
  archive add FILE...          store the reports in the archive; the same bytes
                               twice are stored once
  archive list                 the stored reports, by unload time: id, meter,
                               channel, probe, unload time and file name
  archive show ID              a stored report, as show gives it
  archive export ID            a stored report's file, byte for byte
  archive copy --to=ARCHIVE    every stored report into another archive, bytes,
                               hashes, meter and times kept; those already
                               there are skipped
  history --probe=SERIAL [--output=OUT.svg|OUT.png]
                               a probe's unloads by time, in its own tables,
                               with the meter and channel of each and the
                               largest change per table from the one before;
                               with --output, each pair's drift as a plot
  history --meter=ID --channel=N [--output=OUT.svg|OUT.png]
                               the same for a meter channel, in the meter's
                               tables, with the probe on it each time

Options:
  -o, --output=FILE            write to FILE (made whole or not at all) instead
                               of standard output; plot, history: the image
      --format=json|csv        export: the format; archive list, history: json
                               for scripts
      --tolerance=PPM          diff: a change up to PPM is no difference
                               (default 0); ppm of the nominal factor 1.0
      --db=ARCHIVE             the archive: an SQLite file (default
                               $XDG_DATA_HOME/gmtools/calibrations.sqlite) or a
                               PostgreSQL connection string (postgresql://...
                               or 'host=... dbname=...'), never with a password
      --to=ARCHIVE             archive copy: the archive to copy into
      --id=ID                  show, html: the report stored as ID in the
                               archive too (after the files; again for more)
      --meter=ID               archive add: the meter the reports come from;
                               archive list, history: this meter only
      --channel=N              history --meter: the channel, 1 to 3
      --probe=SERIAL           archive list, history: this probe only
      --since=YYYY-MM-DD       archive list: unloaded on that day or later
      --table=NAME             history: this table only (probe_lin, probe_freq,
                               chan_freq, chan_match, chan_rev, chan_lin1 to
                               chan_lin7)
      --view=VIEW              plot, html: deviation, each report's change in
                               ppm from the first (the default for reports of
                               one channel), or overlay, the factors themselves
      --plot=OUT.svg|OUT.png   history: the same as --output
      --wait=SECONDS           how long to wait for an archive that another
                               program is writing (default 10)
  -h, --help                   show this help and exit
  -V, --version                show the version and exit

Exit status:
  0    success (diff: the same within the tolerance)
  1    diff: the reports differ
  2    diff: trouble
  64   bad command line
  65   not a report, or not an archive
  66   a file or an archive entry cannot be read
  69   gnuplot is missing (apt-get install gnuplot-nox), or the archive's
       PostgreSQL server cannot be reached, refused the login (a wrong
       password, no pg_hba.conf line) or went away
  70   gnuplot failed
  73   an output or the archive cannot be created, or the rights to
       write it are missing
  74   a write failed, or the archive's database refused a statement
  75   the archive stayed locked

Environment:
  XDG_DATA_HOME  where the archive lives (default ~/.local/share)
  GM_ARCHIVE     the archive when --db is not given (a file or a connection
                 string)
  GM_METER       archive add: the meter when --meter is not given
  PG*            PGPASSFILE, PGSERVICEFILE, PGSSLMODE and the others, as for
                 any PostgreSQL client; a password belongs in ~/.pgpass
)";
}

}  // namespace gm::gmreport
