/*
 * Turns argv into a GmsimConfig, or into one line of error text that tells the caller not to use
 * the config. The shared option parser first splits the arguments against a table of known names;
 * then each value is converted, checked for range and tested against the options it cannot go
 * with. Checking stops at the first problem, so a user sees one message at a time. Nothing is
 * opened or printed here, and the help text is only returned as a string.
 */
#include "gmsim/command_line.h"

#include <charconv>
#include <sstream>
#include <vector>

#include "common/cli/program_options.h"
#include "meter/description_file.h"

namespace gm::gmsim {
namespace {

using Arg = KnownOption::Argument;
// The names here must match those asked for by has() and value() below, and the usage text is kept
// by hand, so a new option needs a change in all three places.
constexpr KnownOption kOptions[] = {
    {"link", Arg::kRequired},        {"device", Arg::kRequired},
    {"line", Arg::kRequired},        {"pace", Arg::kNone},
    {"seed", Arg::kRequired},        {"switched-off", Arg::kNone},
    {"silent-from", Arg::kRequired}, {"refuse", Arg::kRequired},
    {"fault", Arg::kRequired},       {"trace", Arg::kRequired},
    {"log", Arg::kRequired},         {"gpib", Arg::kNone},
    {"tcp", Arg::kRequired},         {"print-port", Arg::kNone},
    {"list-ports", Arg::kNone},      {"help", Arg::kNone},
    {"version", Arg::kNone},
};

// The whole text must be decimal digits: from_chars takes no leading space or sign for an unsigned
// type, the end check refuses a tail as in "12x", and a value beyond 64 bits comes back as an
// error, not wrapped.
std::optional<std::uint64_t> number(const std::string& text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Empty parts are dropped, so "a,,b" gives a and b, and a text of separators alone gives an empty
// list, which the callers accept as no rules.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

}  // namespace

GmsimCommandLine parse_gmsim_command_line(int argc, const char* const* argv) {
  ParsedOptions parsed = parse_options(argc, argv, kOptions);

  GmsimCommandLine result;
  GmsimConfig& c = result.config;
  std::string& error = result.error;
  error = parsed.error;
  // This message replaces one from the option parser when both apply. Either way the function
  // returns before any option is read, leaving the config at its defaults.
  if (parsed.positional.size() > 1) error = "give at most one description file";
  if (!error.empty()) return result;
  if (!parsed.positional.empty()) c.description = parsed.positional[0];
  c.help = parsed.has("help");
  c.version = parsed.has("version");
  c.list_ports = parsed.has("list-ports");
  c.link = parsed.value("link").value_or("");
  c.device = parsed.value("device").value_or("");
  c.pace = parsed.has("pace");
  if (parsed.has("trace") && parsed.has("log"))
    return {c, "--log is another name for --trace; give one of them"};
  if (parsed.has("log")) c.log_option = "--log";
  // At most one of the two is present after the check above, so the order of the fallbacks does
  // not matter; with neither, the path stays empty.
  c.log = parsed.value("trace").value_or(parsed.value("log").value_or(""));
  c.faults.switched_off = parsed.has("switched-off");
  if (auto line = parsed.value("line")) {
    c.line = parse_line_format(*line);
    if (!c.line) return {c, "bad --line \"" + *line + "\" (for example --line=9600,8N1)"};
  }
  if (auto seed = parsed.value("seed")) {
    c.seed = number(*seed);
    if (!c.seed) return {c, "bad --seed \"" + *seed + "\" (a whole number)"};
  }
  if (auto silent = parsed.value("silent-from")) {
    std::optional<std::uint64_t> n = number(*silent);
    // Commands are counted from 1, so 0 is refused along with text that is not a number.
    if (!n || *n == 0)
      return {c, "bad --silent-from \"" + *silent + "\" (a command number from 1)"};
    c.faults.silent_from = *n;
  }
  if (auto refuse = parsed.value("refuse")) {
    for (const std::string& item : split(*refuse, ',')) {
      meter::RefusedAddress address;
      // The item parser gets result.error to write its message to, so returning result hands that
      // message on. Items before the bad one are already in the list, which is harmless as the
      // caller stops on an error.
      if (!parse_refused_address(item, &address, &error)) return result;
      c.faults.refused.push_back(address);
    }
  }
  if (auto faults = parsed.value("fault")) {
    // Rules are separated by semicolons because commas belong to a rule's own keys:
    // "stray,from=3,count=1;noise,rate=0.05" gives two rules, "stray,from=3,count=1" and
    // "noise,rate=0.05".
    for (const std::string& item : split(*faults, ';')) {
      meter::ReplyFaultRule rule;
      if (!parse_reply_fault(item, &rule, &error)) return result;
      c.faults.replies.push_back(rule);
    }
  }
  // Must come before the --tcp block, which tests c.front to see whether --gpib was given; the
  // order of the two on the command line then makes no difference.
  if (parsed.has("gpib")) c.front = FrontKind::kGpib;
  if (auto tcp = parsed.value("tcp")) {
    std::optional<std::uint64_t> port = number(*tcp);
    // The range check comes before the cast to int below, so the value always fits.
    if (!port || *port > 65535)
      return {c, "bad --tcp \"" + *tcp + "\" (a port, 0 for any free one)"};
    if (c.front != FrontKind::kGpib)
      return {c, "--tcp serves the \"++\" controller; give --gpib too"};
    if (!c.device.empty() || !c.link.empty()) return {c, "--tcp is not for --device or --link"};
    c.tcp_port = static_cast<int>(*port);
  }
  c.print_port = parsed.has("print-port");
  // Tests whether a port was given, not its value: --tcp=0 holds 0 in the optional and so still
  // allows --print-port.
  if (c.print_port && !c.tcp_port) return {c, "--print-port is for --tcp"};
  // Both are judged by being non-empty, so an option given with an empty value counts as not given
  // here.
  if (!c.link.empty() && !c.device.empty())
    error = "--link is for the pseudo-terminal; not with --device";
  return result;
}

const char* gmsim_usage() {
  // A raw string, so quotes and line breaks stand as typed; a closing parenthesis directly
  // followed by a double quote would end it early. The literal has static lifetime, so callers
  // never free it.
  return R"(Usage: gmsim [OPTIONS] [FILE]
  or:  gmsim --gpib --tcp=PORT [--print-port] [OPTIONS] [FILE]
  or:  gmsim --list-ports | --help | --version
Serves a simulated gaussmeter on a new pseudo-terminal, whose path is
printed alone on one line of standard output, or on a serial device.
FILE describes the meter (TOML); without it, the built-in sample
(SERIES-7400, probes on channels 1 and 2, channel 3 without a probe).

Options:
  --link=PATH        keep a symbolic link PATH to the pseudo-terminal
  --device=PATH      serve on this serial device (the meter's end of a
                     null-modem cable) instead of a pseudo-terminal
  --line=9600,8N1    the meter's line format: the device's setting, or on the
                     pseudo-terminal the only format the meter understands
                     (default: the device at 9600,8N1; the pseudo-terminal
                     follows whatever the client sets)
  --pace             send replies at the line's real character rate
  --gpib             be a "++" GPIB controller (USB or Ethernet adapter) with
                     the meter at bus address 15, instead of a plain line
  --tcp=PORT         with --gpib: listen on 127.0.0.1 at PORT (0: any free
                     port) instead of a pseudo-terminal; prints "port N"
  --print-port       with --tcp: print the port number alone, for a script
  --seed=N           seed for the reading noise and faults given with a rate
  --switched-off     answer nothing
  --silent-from=N    answer nothing from the N-th command on
  --refuse=C:meter|probe:ADDR[,...]
                     refuse these EEPROM reads (channel 0 or * = every channel)
  --fault=RULE[;RULE...]
                     reply faults, RULE = KIND[,key=value...]; KIND is stray,
                     short, long, drop, slow, noise, repeat, same (a value
                     changed the same way at each strike), burst (1 to
                     length adjacent replies), probe_loss (a STATUS reply
                     loses its probe bit) or reask (a damaged reply sent
                     again for the same command); keys command=TEXT
                     (commands starting so), from=N, count=N, rate=0..1,
                     delay_ms=N (slow), char=C (stray), repeats=N (repeat;
                     reask: the most re-sends), hot=0..1 (same: the share of
                     replies struck five times as often, default 0.2),
                     length=N (burst, default 3); for example
                     --fault="stray,from=3,count=1;noise,rate=0.05"
  --trace=FILE       write every exchange to FILE (JSON lines); --log=FILE
                     is another name for it
  --list-ports       list the serial devices of this computer, and end
  -h, --help         show this text
  -V, --version      show the version of gmtools
A value goes after = or as the next word (--line 9600,8N1).
-h and -V are always these options, never a FILE.

SIGINT or SIGTERM ends it cleanly.

Exit status:
  0    ended by SIGINT or SIGTERM
  64   bad command line
  65   bad description file
  66   description file unreadable
  73   log file or link cannot be created
  74   line cannot be opened or lost
)";
}

}  // namespace gm::gmsim
