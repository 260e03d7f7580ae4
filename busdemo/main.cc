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
#include "busdemo/command_line.h"
#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "common/cli/program_trace.h"
#include "common/console.h"
#include "hosts/gpib_address.h"
#include "hosts/host_clock.h"
#include "hosts/ie488_open.h"
#include "hosts/port_listing.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"

namespace gm::busdemo {
namespace {

int usage_error(const std::string& what) { return report_usage_error("busdemo", what); }

int run(int argc, char** argv) {
  prepare_standard_streams();
  ParsedOptions options = parse_options(argc, argv, busdemo_options());
  if (!options.error.empty()) return usage_error(options.error);
  if (options.has("help")) return write_program_text("busdemo", kBusdemoUsage);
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
    return kExitDemoGaveUp;
  }

  install_interrupt_handlers();

  // The trace is created before the adapter is opened, so a bad path costs nothing.
  ProgramTrace trace("busdemo", host_clock());
  if (!trace.open(options.value("trace"), where)) return kExitCantCreate;

  Ie488OpenResult opened =
      open_ie488_firmware(where, options.has("gpib") ? "give another --gpib" : "");
  if (!opened.firmware) {
    std::fprintf(stderr, "busdemo: %s\n", opened.error.c_str());
    return opened.exit_status;
  }

  TerminalConsole terminal;
  SystemClock clock(host_clock());
  Console console(terminal, clock);
  Busdemo demo(console, *opened.firmware, trace.trace(), opened.name, stderr);
  int status = demo.run();
  trace.finish();
  return status;
}

}  // namespace
}  // namespace gm::busdemo

int main(int argc, char** argv) { return gm::busdemo::run(argc, argv); }
