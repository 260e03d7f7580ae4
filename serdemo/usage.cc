/*
 * Holds the command-line help as one constant text, built from adjacent literals that each carry
 * their own line break, the last one included, so that a shell prompt starts on a fresh line.
 */
#include "serdemo/usage.h"

namespace gm {

// Several figures here are worked out from values kept elsewhere and must change with them. The
// time-out of about 2 s is kPollBudget, 2,000,000 empty polls, at 1000 ns each. The signal
// statuses are 128 plus the signal number: 129 for SIGHUP (1), 130 for SIGINT (2), 143 for SIGTERM
// (15).
const char* const kSerdemoUsage =
    "usage: serdemo [--device=PATH | --sim[=FILE]] [--trace=FILE]\n"
    "       serdemo --help | --version\n"
    "\n"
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
    "  --help         show this text\n"
    "  --version      show the version\n"
    "Other words on the command line are ignored.\n"
    "\n"
    "Standard input at end of file counts as a key that is always waiting: both\n"
    "help screens pass at once and the measurements end after the first.\n"
    "\n"
    "Environment:\n"
    "  GM_COM1     the device behind COM1, in the form of --device\n"
    "  GM_POLL_NS  wall time of one empty status poll in nanoseconds, 1 to\n"
    "              1000000000 (default 1000: a reply times out after about 2 s)\n"
    "\n"
    "Exit status: 0 after a run, 1 COM1 cannot be opened or was lost, 64 usage\n"
    "error or GM_POLL_NS out of range, 65 bad meter description, 66 meter\n"
    "description cannot be read, 73 trace file cannot be created, 129 / 130 / 143\n"
    "ended by SIGHUP / SIGINT / SIGTERM (the front panel is unlocked first).\n";

}  // namespace gm
