/*
 * Supplies the fixed data behind busdemo's command line: a table that says which options exist and
 * whether each takes a value, and the help text that describes them to the user. Nothing is parsed
 * here and the two are not derived from each other, so an option added to one must be added to the
 * other by hand.
 */
#include "busdemo/command_line.h"

namespace gm::busdemo {

std::span<const KnownOption> busdemo_options() {
  // Static because the returned span only points at the rows: an array on the stack would be gone
  // once the function returned.
  static constexpr KnownOption kOptions[] = {
      {"gpib", KnownOption::Argument::kRequired},  {"sim", KnownOption::Argument::kOptional},
      {"trace", KnownOption::Argument::kRequired}, {"help", KnownOption::Argument::kNone},
      {"version", KnownOption::Argument::kNone},   {"list-ports", KnownOption::Argument::kNone},
  };
  // The span takes its length from the array type, so a new row needs no count changed.
  return kOptions;
}

// The header's extern declaration gives this const pointer external linkage; without it the name
// would be local to this source. The 10 s, 30 s and 10 times below repeat the defaults of
// BusdemoLimits and must change with them. The signal statuses are 128 plus the signal number, so
// SIGINT, 2, gives 130.
const char* const kBusdemoUsage =
    "Usage: busdemo [--gpib=ADDRESS | --sim[=FILE]] [--trace=FILE]\n"
    "  or:  busdemo --list-ports | --help | --version\n"
    "IEEE-488 demonstration: programs a gaussmeter at GPIB address 15 and shows\n"
    "its measurements until a key is pressed.\n"
    "\n"
    "Options:\n"
    "  --gpib=ADDRESS the GPIB controller (beats GM_GPIB):\n"
    "                   prologix:/dev/ttyUSB0       a \"++\" controller on USB\n"
    "                   prologix:tcp:HOST[:PORT]    its Ethernet form (port 1234;\n"
    "                                               an IPv6 address in brackets)\n"
    "                   sim, sim:FILE               the simulated bus and meter\n"
    "  --sim[=FILE]   short for --gpib=sim[:FILE]\n"
    "  --trace=FILE   write every exchange to FILE as JSON lines\n"
    "  --list-ports   list the serial devices of this computer, for\n"
    "                 --gpib=prologix:DEVICE, and end\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version of gmtools\n"
    "A value goes after = or as the next word (--gpib sim); --sim takes a FILE\n"
    "only after =. busdemo takes no other words; -h and -V are always options.\n"
    "\n"
    "Standard input at end of file counts as a key that is always waiting: both\n"
    "help screens pass at once and the measurements end after the first.\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  1    no controller named, or the run gave up: a controller that failed\n"
    "       every call for 10 s, a meter that did not show the status waited\n"
    "       for within 30 s, or one whose reply failed the check 10 times in a\n"
    "       row (one line on standard error says which; the front panel is\n"
    "       given back first)\n"
    "  64   usage error\n"
    "  65   bad meter description\n"
    "  66   meter description cannot be read\n"
    "  73   trace file cannot be created\n"
    "  129, 130, 143  ended by SIGHUP, SIGINT, SIGTERM\n"
    "\n"
    "Environment:\n"
    "  GM_GPIB     the GPIB controller, in the form of --gpib; for a USB adapter\n"
    "              its /dev/serial/by-id/ name, which stays the same when the\n"
    "              adapter is plugged in again\n";

}  // namespace gm::busdemo
