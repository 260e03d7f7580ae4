// busdemo's entry point: options, the GPIB controller, the console, the run.
//
//   busdemo [--gpib=ADDRESS | --sim[=FILE]] [--trace=FILE]
//   busdemo --list-ports | --help | --version
//
// The controller comes from --gpib (or --sim), else from GM_GPIB; with
// neither the program says how to name one and ends with status 1, so a
// run is never against the simulation unless asked for.
#include <cstdio>
#include <memory>
#include <string>

#include "busdemo/busdemo.h"
#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "common/cli/program_trace.h"
#include "common/console.h"
#include "hosts/gpib_address.h"
#include "hosts/ie488_open.h"
#include "hosts/port_listing.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"

namespace gm::busdemo {
namespace {

const KnownOption kOptions[] = {
    {"gpib", KnownOption::Argument::kRequired},  {"sim", KnownOption::Argument::kOptional},
    {"trace", KnownOption::Argument::kRequired}, {"help", KnownOption::Argument::kNone},
    {"version", KnownOption::Argument::kNone},   {"list-ports", KnownOption::Argument::kNone},
};

constexpr const char* kUsage =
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

int usage_error(const std::string& what) { return report_usage_error("busdemo", what); }

int run(int argc, char** argv) {
  prepare_standard_streams();
  ParsedOptions options = parse_options(argc, argv, kOptions);
  if (!options.error.empty()) return usage_error(options.error);
  if (options.has("help")) return write_program_text("busdemo", kUsage);
  if (options.has("version")) return write_program_text("busdemo", version_text("busdemo"));
  // A "++" adapter on USB is named by its serial device.
  if (options.has("list-ports")) return write_program_text("busdemo", list_ports_text(-1));
  // The demonstration reads no words: one given is a mistake, most often a
  // description file meant for --sim=FILE.
  if (std::string stray = stray_word_error(options, "busdemo"); !stray.empty())
    return usage_error(stray);
  std::string error;
  const std::string where =
      choose_address(options, "gpib", "controller", kGpibEnvironmentName, "", &error);
  if (!error.empty()) return usage_error(error);
  if (where.empty()) {
    std::fputs(
        "busdemo: no GPIB controller named; set GM_GPIB or give --gpib=ADDRESS "
        "(prologix:/dev/ttyUSB0, prologix:tcp:HOST[:PORT]), or --sim for the simulated meter\n",
        stderr);
    return 1;
  }

  install_interrupt_handlers();

  // The trace is created before the adapter is opened, so a bad path costs nothing.
  ProgramTrace trace("busdemo");
  if (!trace.open(options.value("trace"), where)) return kExitCantCreate;

  Ie488OpenResult opened =
      open_ie488_firmware(where, options.has("gpib") ? "give another --gpib" : "");
  if (!opened.firmware) {
    std::fprintf(stderr, "busdemo: %s\n", opened.error.c_str());
    return opened.exit_status;
  }

  TerminalConsole terminal;
  SystemClock clock;
  Console console(terminal, clock);
  Busdemo demo(console, *opened.firmware, trace.trace(), opened.name, stderr);
  int status = demo.run();
  trace.finish();
  return status;
}

}  // namespace
}  // namespace gm::busdemo

int main(int argc, char** argv) { return gm::busdemo::run(argc, argv); }
