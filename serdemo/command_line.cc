/*
 * Holds the table of long options that main() hands to parse_options() and the text it writes for
 * --help. The two are separate: nothing derives the text from the table, so an option added,
 * dropped or given another argument kind has to be changed in both.
 */
#include "serdemo/command_line.h"

namespace gm::serdemo {

std::span<const KnownOption> serdemo_options() {
  // Static because the returned span only points at the array: a plain local would be gone when
  // the caller reads it.
  static constexpr KnownOption kOptions[] = {
      {"device", KnownOption::Argument::kRequired}, {"sim", KnownOption::Argument::kOptional},
      {"trace", KnownOption::Argument::kRequired},  {"help", KnownOption::Argument::kNone},
      {"version", KnownOption::Argument::kNone},    {"list-ports", KnownOption::Argument::kNone},
  };
  // The span takes its length from the array type, so a new entry needs no count updated.
  return kOptions;
}

// A const at namespace scope is local to its source file unless already declared extern; the
// header's declaration, included above, is what lets main.cc link to this one. Numbers in the text
// are typed by hand and must follow the code: the 2 s time-out is kPollBudget, 2,000,000 polls,
// times the default 1000 ns, and 130 is 128 plus SIGINT's 2.
const char* const kSerdemoUsage =
    "Usage: serdemo [--device=PATH | --sim[=FILE]] [--trace=FILE]\n"
    "  or:  serdemo --list-ports | --help | --version\n"
    "Demonstrates remote control of a SERIES-7400 or MODEL-7100 gaussmeter over\n"
    "RS-232: after two help screens it locks out the front panel, programs mode,\n"
    "range, peak hold and display, shows field measurements until a key is\n"
    "pressed, and unlocks the panel. Every exchange is shown with a diagnosis.\n"
    "COM1 runs at 9600 baud, odd parity, 1 stop bit, 7 data bits.\n"
    "\n"
    "Options:\n"
    "  --device=PATH  the device behind COM1 (default $GM_COM1, else /dev/ttyS0);\n"
    "                 \"sim\" or \"sim:FILE\" is the simulated meter\n"
    "  --sim[=FILE]   the simulated meter, in-process; FILE is a meter description\n"
    "  --trace=FILE   write every exchange to FILE, one JSON object a line\n"
    "  --list-ports   list the serial devices of this computer and the device of\n"
    "                 COM1, and end\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version of gmtools\n"
    "A value goes after = or as the next word (--trace t.jsonl); --sim takes a\n"
    "FILE only after =. serdemo takes no other words; -h and -V are always options.\n"
    "\n"
    "Standard input at end of file counts as a key that is always waiting: both\n"
    "help screens pass at once and the measurements end after the first.\n"
    "\n"
    "Exit status:\n"
    "  0    after a run\n"
    "  1    COM1 cannot be opened or was lost\n"
    "  64   usage error, or GM_POLL_NS out of range\n"
    "  65   bad meter description\n"
    "  66   meter description cannot be read\n"
    "  73   trace file cannot be created\n"
    "  129, 130, 143  ended by SIGHUP, SIGINT, SIGTERM (the front panel is\n"
    "       unlocked first)\n"
    "\n"
    "Environment:\n"
    "  GM_COM1     the device behind COM1, in the form of --device; for a USB\n"
    "              adapter its /dev/serial/by-id/ name (see --list-ports), which\n"
    "              stays the same when the adapter is plugged in again\n"
    "  GM_POLL_NS  wall time of one empty status poll in nanoseconds, 1 to\n"
    "              1000000000 (default 1000: a reply times out after about 2 s)\n";

}  // namespace gm::serdemo
