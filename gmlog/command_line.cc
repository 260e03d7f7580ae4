/*
 * Turns argv into one GmlogCommandLine: a subcommand with its words and options, or the settings
 * of a logging run. parse_options splits the words first; parse_gmlog_command_line then goes
 * through its branches in a fixed order and hands the details to a helper for stored runs, for
 * delivery or for the logging options. Small parsers turn texts into values and return nullopt on
 * bad input, which their callers turn into a message. A mistake ends up in the error field, which
 * has to be read before the other fields, since these may be half filled by then.
 */
#include "gmlog/command_line.h"

#include <cmath>
#include <cstdlib>

namespace gm::gmlog {
namespace {

// parse_options checks argv against this table. A new option goes here, into the code that reads
// it and into kGmlogUsage.
constexpr KnownOption kOptions[] = {
    {"device", KnownOption::Argument::kRequired},
    {"sim", KnownOption::Argument::kOptional},
    {"line", KnownOption::Argument::kRequired},
    {"channels", KnownOption::Argument::kRequired},
    {"interval", KnownOption::Argument::kRequired},
    {"fast", KnownOption::Argument::kNone},
    {"duration", KnownOption::Argument::kRequired},
    {"count", KnownOption::Argument::kRequired},
    {"mode", KnownOption::Argument::kRequired},
    {"range", KnownOption::Argument::kRequired},
    {"peak", KnownOption::Argument::kNone},
    {"lock", KnownOption::Argument::kNone},
    {"unit", KnownOption::Argument::kRequired},
    {"output", KnownOption::Argument::kRequired},
    {"format", KnownOption::Argument::kRequired},
    {"append", KnownOption::Argument::kNone},
    {"overwrite", KnownOption::Argument::kNone},
    {"plain", KnownOption::Argument::kNone},
    {"trace", KnownOption::Argument::kRequired},
    {"help", KnownOption::Argument::kNone},
    {"version", KnownOption::Argument::kNone},
    {"list-ports", KnownOption::Argument::kNone},
    {"reconnect", KnownOption::Argument::kRequired},
    {"gpib", KnownOption::Argument::kRequired},
    {"limit", KnownOption::Argument::kRequired},
    {"stop-on-alarm", KnownOption::Argument::kNone},
    {"no-hangup", KnownOption::Argument::kNone},
    {"to", KnownOption::Argument::kRequired},
    {"meter", KnownOption::Argument::kRequired},
    {"from", KnownOption::Argument::kRequired},
    {"since", KnownOption::Argument::kRequired},
};

// Reads the whole text as one finite number. strtod stops at the first character it cannot use, so
// its end is compared with the end of the text: "5x" is refused although strtod returns 5. The
// isfinite test refuses "inf", "nan" and "1e999", which overflows to infinity. Negative numbers
// pass, so callers check the range.
std::optional<double> parse_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Splits at commas and accepts the single digits 1 to 3, none of them twice, in the order given:
// "3,1" gives {3, 1}, while "1,1" and "12" give nullopt.
std::optional<std::vector<int>> parse_channels(const std::string& text) {
  std::vector<int> channels;
  std::size_t at = 0;
  // The test lets at equal the length, so the empty word in "" or after the comma in "1," is still
  // looked at and refused instead of passing as the end of the list.
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    std::string word = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (word.size() != 1 || word[0] < '1' || word[0] > '3') return std::nullopt;
    int channel = word[0] - '0';
    for (int c : channels) {
      if (c == channel) return std::nullopt;
    }
    channels.push_back(channel);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return channels;
}

// Splits at each colon and keeps empty parts, so "1::5" has three parts and fails when
// parse_number gets the empty one. With three parts the hysteresis is 0.
std::optional<LogSettings::Limit> parse_limit(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char ch : text) {
    if (ch == ':') {
      parts.emplace_back();
    } else {
      parts.back() += ch;
    }
  }
  if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
  if (parts[0].size() != 1 || parts[0][0] < '1' || parts[0][0] > '3') return std::nullopt;
  LogSettings::Limit limit;
  limit.channel = parts[0][0] - '0';
  std::optional<double> low = parse_number(parts[1]), high = parse_number(parts[2]);
  std::optional<double> hysteresis = parts.size() == 4 ? parse_number(parts[3]) : 0.0;
  // The band must be wider than twice the hysteresis, so that something remains after taking it
  // off both ends. For 1:990:1010:0.5 the test is 1 against 20 and passes; with a hysteresis of 10
  // it is 20 against 20 and the text is refused. The tests for missing values stand first because
  // the later ones dereference them.
  if (!low || !high || !hysteresis || *low >= *high || *hysteresis < 0 ||
      2 * *hysteresis >= *high - *low)
    return std::nullopt;
  limit.low = *low;
  limit.high = *high;
  limit.hysteresis = *hysteresis;
  return limit;
}

// Every --limit value, in order (an option given many times).
// Every value of an option that may be given more than once (--limit, --to).
std::vector<std::string> repeated_texts(int argc, const char* const* argv,
                                        const std::string& name) {
  // Both spellings are collected, "--to=X" and "--to X", so this scan has to agree with
  // parse_options on what is a value. The "=" in the prefix keeps a longer option name with the
  // same beginning from matching.
  std::vector<std::string> texts;
  std::string bare = "--" + name, with_value = bare + "=";
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--") break;
    if (word.rfind(with_value, 0) == 0) texts.push_back(word.substr(with_value.size()));
    // Stepping past the value keeps a value that itself reads like the option from being taken as
    // another one.
    if (word == bare && i + 1 < argc) texts.push_back(argv[++i]);
  }
  return texts;
}

// gmlog runs --from=TARGET [--meter=ID] [--since=TIME] [--format=json]
// and gmlog pull RUN --from=TARGET --output=FILE.
void read_stored_runs_command(const std::string& word, const ParsedOptions& o,
                              GmlogCommandLine* c) {
  c->from = o.value("from");
  c->meter = o.value("meter");
  c->since = o.value("since");
  if (word == "runs") {
    c->command = Command::kRuns;
    std::optional<std::string> format = o.value("format");
    // For runs, --format takes json or text instead of a log format, so the choice goes into
    // runs_json and settings.format stays untouched.
    if (format && *format != "json" && *format != "text") {
      c->error = "runs: --format wants json or text, not \"" + *format + "\"";
    }
    c->runs_json = format && *format == "json";
    if (!c->logs.empty()) c->error = "runs takes no words; --meter and --since choose runs";
  } else {
    c->command = Command::kPull;
    if (c->logs.size() != 1) c->error = "pull takes one run id (gmlog runs lists them)";
    // These checks run only while the error is empty, so pull reports its first mistake.
    if (c->error.empty() && !c->output) c->error = "pull needs --output=FILE";
    if (c->error.empty() && (c->meter || c->since)) c->error = "--meter and --since go with runs";
  }
  if (c->error.empty() && !c->from) c->error = word + " needs --from=TARGET";
}

// gmlog push LOG... --to=TARGET... and gmlog db init --to=TARGET...
void read_delivery_command(const std::string& word, const ParsedOptions& o, GmlogCommandLine* c) {
  if (word == "push") {
    c->command = Command::kPush;
    if (c->logs.empty()) c->error = "push needs a log file";
  } else {
    c->command = Command::kDbInit;
    // The word after db arrives in logs, where push has its files; it is checked and then cleared
    // so that init is not taken for a log.
    if (c->logs.size() != 1 || c->logs.front() != "init") {
      c->error = "db wants init: gmlog db init --to=TARGET";
    }
    c->logs.clear();
  }
  if (c->error.empty() && c->targets.empty()) c->error = word + " needs --to=TARGET";
  c->meter = o.value("meter");
}

std::optional<int> parse_mode(const std::string& text) {
  // The meter's mode digits: 1 GAUSS-AC, 2 GAUSS-DC; 3 and 4 by number.
  if (text == "ac") return 1;
  if (text == "dc") return 2;
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') return text[0] - '0';
  return std::nullopt;
}

// Carries the logging options into the settings and stops at the first mistake. Settings read
// before it stay changed, so after a false return only the error counts. c->output and
// c->limit_texts must be filled beforehand, because the checks of --append and --limit read them.
bool apply_log_options(const ParsedOptions& o, GmlogCommandLine* c) {
  LogSettings& s = c->settings;
  auto fail = [&](const std::string& what) {
    c->error = what;
    return false;
  };
  if (auto v = o.value("line")) {
    std::optional<LineFormat> f = parse_line_text(*v);
    if (!f) return fail("--line wants BAUD,FORMAT such as 9600,8N1, not \"" + *v + "\"");
    c->line_format = *f;
  }
  if (auto v = o.value("channels")) {
    std::optional<std::vector<int>> channels = parse_channels(*v);
    if (!channels) return fail("--channels wants a comma list of 1, 2 and 3, not \"" + *v + "\"");
    s.channels = *channels;
  }
  if (o.has("fast") && o.has("interval")) return fail("--fast and --interval exclude each other");
  s.fast = o.has("fast");
  if (auto v = o.value("interval")) {
    std::optional<double> seconds = parse_number(*v);
    if (!seconds || *seconds < 0.001 || *seconds > 86400)
      return fail("--interval wants seconds from 0.001 to 86400, not \"" + *v + "\"");
    // The largest interval, 86400 s, is 8.64e13 ns, far inside 64 bits. Rounding instead of
    // truncating keeps a product just below a whole nanosecond from losing one.
    s.interval = std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(*seconds * 1e9)));
  }
  if (auto v = o.value("duration")) {
    s.duration = parse_duration(*v);
    if (!s.duration)
      return fail("--duration wants a time such as 90, 15m or 8h, not \"" + *v + "\"");
  }
  if (auto v = o.value("reconnect")) {
    std::optional<std::chrono::nanoseconds> time = parse_duration(*v);
    // parse_duration refuses zero, so the exact text "0" is set by hand; "0s" and "0m" still fail.
    if (*v == "0") time = std::chrono::nanoseconds(0);
    if (!time)
      return fail("--reconnect wants a time such as 30, 5m or 1h (0: never), not \"" + *v + "\"");
    s.reconnect = *time;
  }
  if (auto v = o.value("count")) {
    // The tests run left to right with stoull last: it gets 1 to 12 digits and nothing else, so it
    // can neither throw nor overflow. "000" passes the digit tests and is refused as zero.
    if (v->empty() || v->size() > 12 || v->find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(*v) == 0)
      return fail("--count wants a whole number of readings above 0, not \"" + *v + "\"");
    s.count = std::stoull(*v);
  }
  if (auto v = o.value("mode")) {
    s.mode = parse_mode(*v);
    if (!s.mode) return fail("--mode wants dc, ac or 1 to 4, not \"" + *v + "\"");
  }
  // An absent option compares unequal to "auto" and skips the second branch too, so both range
  // settings keep their defaults. With auto, s.range is not set.
  if (o.value("range") == "auto") {
    s.auto_range = true;
  } else if (auto v = o.value("range")) {
    if (v->size() != 1 || (*v)[0] < '1' || (*v)[0] > '7')
      return fail("--range wants 1 (3 G) to 7 (3 MG) or auto, not \"" + *v + "\"");
    s.range = (*v)[0] - '0';
  }
  // Limits are kept in command line order, and two for the same channel are both stored. Their
  // number is checked after the loop, so a malformed text is reported before an excess of limits.
  for (const std::string& text : c->limit_texts) {
    std::optional<LogSettings::Limit> limit = parse_limit(text);
    if (!limit) {
      return fail("--limit wants CH:LOW:HIGH[:HYST] such as 1:990:1010:0.5, not \"" + text + "\"");
    }
    s.limits.push_back(*limit);
  }
  if (s.limits.size() > 8) return fail("at most 8 --limit options");
  s.stop_on_alarm = o.has("stop-on-alarm");
  if (s.stop_on_alarm && s.limits.empty()) return fail("--stop-on-alarm needs a --limit");
  s.peak = o.has("peak");
  s.lock = o.has("lock");
  if (auto v = o.value("unit")) {
    std::optional<Unit> unit = parse_unit(*v);
    if (!unit) return fail("--unit wants G, kG, mT or T, not \"" + *v + "\"");
    s.unit = *unit;
  }
  s.no_hangup = o.has("no-hangup");
  c->append = o.has("append");
  c->overwrite = o.has("overwrite");
  c->plain = o.has("plain");
  c->trace = o.value("trace");
  if (c->append && !c->output) return fail("--append needs --output=FILE, the log to continue");
  if (c->append && c->overwrite) return fail("--append and --overwrite cannot both be given");
  return true;
}

}  // namespace

std::optional<LineFormat> parse_line_text(const std::string& text) {
  std::optional<LineFormat> format = parse_line_format(text);
  // Below 50 baud no reading would fit in any interval a log is kept at.
  if (!format || format->baud < 50) return std::nullopt;
  return format;
}

// Takes an optional unit letter off the end and reads the rest with parse_number: "15m" becomes 15
// with a scale of 60, so 900 seconds or 9e11 ns. Without a letter the scale stays 1. A lone "m"
// leaves an empty number and is refused, as is "1h30m", whose rest "1h30" is not a number.
std::optional<std::chrono::nanoseconds> parse_duration(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double scale = 1.0;
  std::string number = text;
  switch (text.back()) {
    case 's':
      scale = 1;
      number.pop_back();
      break;
    case 'm':
      scale = 60;
      number.pop_back();
      break;
    case 'h':
      scale = 3600;
      number.pop_back();
      break;
    case 'd':
      scale = 86400;
      number.pop_back();
      break;
  }
  std::optional<double> value = parse_number(number);
  // The cap of 366 days is 31622400 seconds, about 3.2e16 ns, so the conversion below stays within
  // 64 bits. "366d" itself passes and "367d" does not.
  if (!value || *value <= 0 || *value * scale > 366.0 * 86400) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(*value * scale * 1e9)));
}

// Settles the command from the options and the first word, and returns as soon as it is complete
// or a mistake is found. The order of the branches matters: help, version and the port list win
// over everything but an error from parse_options, and commands that use an option come before the
// check that refuses it elsewhere. With no word left, it is a logging run and command keeps its
// default, kLog.
GmlogCommandLine parse_gmlog_command_line(int argc, const char* const* argv,
                                          const std::string& default_device) {
  GmlogCommandLine c;
  ParsedOptions o = parse_options(argc, argv, kOptions);
  if (!o.error.empty()) {
    c.error = o.error;
    return c;
  }
  // Tested before the words are judged, so help is shown even when a command lacks its files or
  // target.
  if (o.has("help")) {
    bool plot = !o.positional.empty() && o.positional.front() == "plot";
    c.command = plot ? Command::kPlotHelp : Command::kHelp;
    return c;
  }
  if (o.has("version")) {
    c.command = Command::kVersion;
    return c;
  }
  if (o.has("list-ports")) {
    c.command = Command::kListPorts;
    return c;
  }
  // Filled before the branches, since plot, pull, push, db and the logging options each read at
  // least one of these fields.
  c.output = o.value("output");
  c.limit_texts = repeated_texts(argc, argv, "limit");
  c.targets = repeated_texts(argc, argv, "to");
  if (!o.positional.empty() && !o.after_bare_option.empty() && !o.after_bare_option[0].empty()) {
    c.error = stray_word_error(o, "gmlog");
    return c;
  }
  // Both commands leave before the checks below: runs has its own values for --format, and --from,
  // which both need, is refused right after this branch.
  if (!o.positional.empty() && (o.positional.front() == "runs" || o.positional.front() == "pull")) {
    c.logs.assign(o.positional.begin() + 1, o.positional.end());
    read_stored_runs_command(o.positional.front(), o, &c);
    return c;
  }
  if (o.has("from") || o.has("since")) {
    c.error = "--from and --since go with runs and pull";
    return c;
  }
  // A given format wins over the ending of the output file, and csv is used when that ending names
  // none. format_given records that the option was there, which the value in the settings cannot
  // show and convert asks for.
  if (auto v = o.value("format")) {
    std::optional<LogFormat> format = parse_log_format(*v);
    if (!format) {
      c.error = "--format wants csv, tsv, jsonl or influx, not \"" + *v + "\"";
      return c;
    }
    c.settings.format = *format;
    c.format_given = true;
  } else if (c.output) {
    c.settings.format = format_of_path(*c.output).value_or(LogFormat::kCsv);
  }
  if (!o.positional.empty()) {
    const std::string& word = o.positional.front();
    c.logs.assign(o.positional.begin() + 1, o.positional.end());
    // push and db leave here because the next check refuses --to and --meter, which they read.
    if (word == "push" || word == "db") {
      read_delivery_command(word, o, &c);
      return c;
    }
    if (!c.targets.empty() || o.has("meter")) {
      c.error = "--to and --meter go with push and db init";
      return c;
    }
    if (word == "stats") {
      c.command = Command::kStats;
    } else if (word == "plot") {
      c.command = Command::kPlot;
      if (!c.output || !(c.output->ends_with(".svg") || c.output->ends_with(".png")))
        c.error = "plot needs --output=OUT.svg or OUT.png";
    } else if (word == "convert") {
      c.command = Command::kConvert;
      if (!c.format_given) c.error = "convert needs --format=csv, tsv, jsonl or influx";
      if (c.logs.size() != 1) c.error = "convert reads one log";
    } else {
      c.error = "unknown command \"" + word + "\" (stats, convert, plot, push, db, runs or pull)";
      return c;
    }
    // Replaces a message set above: convert without a log says that it needs a log file, not that
    // it reads one.
    if (c.logs.empty()) c.error = word + " needs a log file";
    return c;
  }
  if (!c.targets.empty() || o.has("meter")) {
    // Delivery during a run comes later; a finished log is pushed.
    c.error =
        "--to is not taken while logging yet; log to a file, then: gmlog push FILE --to=TARGET";
    return c;
  }
  c.gpib = o.value("gpib");
  if (c.gpib && (o.has("device") || o.has("sim") || o.has("line"))) {
    c.error = "--gpib names the meter on the bus; leave out --device, --sim and --line";
    return c;
  }
  // The address goes into line_address in both cases. With --gpib the serial choice is skipped,
  // which is why the options that steer it are refused above instead of being dropped silently.
  if (c.gpib) {
    c.line_address = *c.gpib;
  } else {
    c.line_address = choose_line_address(o, "GM_COM1", default_device, &c.error);
  }
  // choose_line_address reports through c.error, so it is looked at before apply_log_options,
  // whose own message would overwrite it.
  if (!c.error.empty()) return c;
  apply_log_options(o, &c);
  return c;
}

// The extern declaration in the header gives this array external linkage; a const array without
// one would be local to this file. The text repeats ranges the code above checks, such as 1 to 7
// for --range, so a change there needs the same change here.
const char kGmlogUsage[] =
    "Usage: gmlog [OPTIONS]\n"
    "  or:  gmlog stats LOG...\n"
    "  or:  gmlog convert LOG --format=FORMAT [--output=FILE]\n"
    "  or:  gmlog plot LOG... --output=OUT.svg|OUT.png\n"
    "  or:  gmlog push LOG... --to=TARGET... [--meter=ID]\n"
    "  or:  gmlog db init --to=TARGET...\n"
    "  or:  gmlog runs --from=TARGET [--meter=ID] [--since=TIME] [--format=json]\n"
    "  or:  gmlog pull RUN --from=TARGET --output=FILE\n"
    "Log the field of every chosen channel of the gaussmeter over time, one record\n"
    "per reading, until the count, the duration or Ctrl-C.\n"
    "\n"
    "Options:\n"
    "  --device=PATH        the serial device (default: GM_COM1, else the first port)\n"
    "  --sim[=FILE]         the simulated meter in-process (a description FILE)\n"
    "  --gpib=ADDRESS       the meter at bus address 15 behind a GPIB controller: sim,\n"
    "                       sim:FILE, prologix:DEVICE or prologix:tcp:HOST[:PORT]\n"
    "  --line=BAUD,FORMAT   the line format (default 9600,8N1)\n"
    "  --channels=LIST      comma list of channels 1 to 3 (default 1)\n"
    "  --interval=SECONDS   one reading of each channel every SECONDS (default 1)\n"
    "  --fast               readings back to back, as fast as the line goes\n"
    "  --duration=TIME      end after TIME (90, 15m, 8h, 2d)\n"
    "  --count=N            end after N readings of each channel (N slots)\n"
    "  --reconnect=TIME     try a lost device or a silent meter again for TIME, the\n"
    "                       last try at its end (default 5m; 0: end at once)\n"
    "  --mode=dc|ac|1..4    set the mode of each logged channel first\n"
    "  --range=1..7|auto    set the range (1 = 3 G ... 7 = 3 MG) first; auto: start\n"
    "                       on 4 (3 kG), up on OVERLOAD, down below 9 % of full scale\n"
    "  --peak               turn peak hold on first\n"
    "  --lock               lock the front panel for the run (unlocked at its end)\n"
    "  --unit=G|kG|mT|T     the unit of the values (default G)\n"
    "  --limit=CH:LOW:HIGH[:HYST]  an alarm band for channel CH in that unit; may be\n"
    "                       given again. Leaving the band and coming back (by HYST\n"
    "                       inside it) are events\n"
    "  --stop-on-alarm      end the run, status 3, when a limit is crossed\n"
    "  --output=FILE        the log file (default: standard output when it is not a\n"
    "                       terminal, else gmlog-UTCSTART.csv here)\n"
    "  --format=FORMAT      csv, tsv, jsonl or influx (default: from FILE's ending, else csv)\n"
    "  --append             continue FILE, a log of the same settings\n"
    "  --overwrite          replace FILE when it exists (else a log is never\n"
    "                       written over)\n"
    "  --plain              one line per reading on standard output\n"
    "  --no-hangup          go on logging when the terminal closes (SIGHUP ignored,\n"
    "                       the display stopped); else a hang-up ends the run (129)\n"
    "  --trace=FILE         every exchange as JSON lines\n"
    "  --list-ports         list the serial devices and end\n"
    "  --to=TARGET          push, db init: a PostgreSQL connection string\n"
    "                       (postgresql://HOST/DB or host=HOST dbname=DB; the password\n"
    "                       from ~/.pgpass or a service file, never the command line);\n"
    "                       or, for push, an InfluxDB write URL\n"
    "                       (http://HOST:PORT/write?db=DB); may be given again.\n"
    "                       push sends what the target lacks of\n"
    "                       each log, in batches of 5000; a record is stored once\n"
    "  --meter=ID           push: the meter's name in the target (default: GM_METER,\n"
    "                       else HOST:DEVICE of the log); runs: that meter's runs only\n"
    "  --from=TARGET        runs, pull: the PostgreSQL database to read\n"
    "  --since=TIME         runs: those started at or after TIME (2027-01-03, or\n"
    "                       2027-01-03T12:00:00.000000Z)\n"
    "  -h, --help           show this help and end\n"
    "  -V, --version        show the version and end\n"
    "\n"
    "Exit status:\n"
    "  0    the count or the duration reached\n"
    "  1    no link, or the device lost and not back within --reconnect (or by\n"
    "       the end of --duration)\n"
    "  2    the meter did not accept the set-up, or stayed silent, or answered\n"
    "       not one reading\n"
    "  3    a limit was crossed with --stop-on-alarm\n"
    "  64   usage error\n"
    "  65   bad meter description or log (or nothing in it to plot)\n"
    "  66   meter description or log cannot be read\n"
    "  65   push: a database of another program, or records already stored\n"
    "       with other content\n"
    "  69   plot: gnuplot is not installed; push, db init: the target refused\n"
    "       (authentication, a missing database, no right to make the tables)\n"
    "  70   plot: gnuplot failed\n"
    "  73   log or trace file cannot be created, the log is being written by another\n"
    "       run, or it exists (without --append or --overwrite)\n"
    "  74   the log could not be written (it is whole up to its last record)\n"
    "  75   push: records not delivered (the server cannot be reached or went\n"
    "       away); push again to send them\n"
    "  129, 130, 143  ended by SIGHUP (or the terminal closing), SIGINT, SIGTERM\n"
    "       (the stop record written, the panel unlocked)\n"
    "  141  the reader of standard output went away\n"
    "\n"
    "Environment:\n"
    "  GM_COM1     the serial device when neither --device nor --sim is given\n"
    "  GM_METER    push: the meter's name when --meter is not given\n";

// The exit statuses repeat the plot entries of kGmlogUsage, so the two texts have to change
// together.
const char kGmlogPlotUsage[] =
    "Usage: gmlog plot LOG... --output=OUT.svg|OUT.png\n"
    "Draw the field of each logged channel against UTC time, a panel per channel, the\n"
    "logs overlaid on one time axis (logs in other units converted to the first\n"
    "log's unit). A failed reading or a gap breaks the line; each log's limits are\n"
    "dashed lines over that log's time, in its colour; marks are lines across the\n"
    "panels, named \"mark N\". Drawn by gnuplot (apt-get install gnuplot-nox).\n"
    "\n"
    "Options:\n"
    "  --output=FILE   the picture: SVG or PNG by FILE's ending (written whole or\n"
    "                  not at all)\n"
    "  -h, --help      show this help and end\n"
    "\n"
    "Exit status:\n"
    "  0    the picture written\n"
    "  64   usage error\n"
    "  65   a log that is not one, or nothing in the logs with a value to plot\n"
    "  66   a log cannot be read\n"
    "  69   gnuplot is not installed\n"
    "  70   gnuplot failed\n"
    "  73   the picture cannot be created\n"
    "  74   the picture could not be written\n";

}  // namespace gm::gmlog
