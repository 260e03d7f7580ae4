// serdemo: the RS-232 demonstration. main() reads the options, opens the
// device behind COM1, builds the console over the terminal and hands
// everything to the demonstration.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "common/cli/program_trace.h"
#include "common/console.h"
#include "hosts/com_port_problems.h"
#include "hosts/default_device.h"
#include "hosts/host_clock.h"
#include "hosts/open_serial_line.h"
#include "hosts/poll_period.h"
#include "hosts/port_listing.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/pc_com_ports.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"
#include "serdemo/command_line.h"
#include "serdemo/demonstration.h"
#include "serdemo/serial_link.h"

namespace gm::serdemo {
namespace {

int usage_error(const std::string& message) { return report_usage_error("serdemo", message); }

// The advice's other way out, as the device was chosen.
std::string other_choice(const ParsedOptions& options) {
  return options.has("device") ? "give another --device" : "";
}

// The line a person gets when COM1 cannot be opened: the device, the OS
// error and what to do.
std::string open_failure(PcComPorts& ports, const LineOpenResult& result,
                         const ParsedOptions& options) {
  std::vector<std::string> problems = com_port_problems(ports, other_choice(options));
  if (!problems.empty()) return problems.front();
  return "cannot " + (result.error ? describe(*result.error) : std::string("open COM1"));
}

int run(int argc, char** argv) {
  prepare_standard_streams();
  ParsedOptions options = parse_options(argc, argv, serdemo_options());
  if (!options.error.empty()) return usage_error(options.error);
  if (options.has("help")) return write_program_text("serdemo", kSerdemoUsage);
  if (options.has("version")) return write_program_text("serdemo", version_text("serdemo"));
  if (options.has("list-ports")) return write_program_text("serdemo", list_ports_text(kCom1));
  // The demonstration reads no words: one given is a mistake, most often a
  // description file meant for --sim=FILE.
  if (std::string stray = stray_word_error(options, "serdemo"); !stray.empty())
    return usage_error(stray);
  std::string error;
  std::string line_address =
      choose_line_address(options, com_environment_name(kCom1), com_default_device(kCom1), &error);
  if (!error.empty()) return usage_error(error);
  std::chrono::nanoseconds poll_period = poll_period_from_environment(&error);
  if (!error.empty()) return usage_error(error);

  install_interrupt_handlers();

  // The trace is created before anything is sent, so a bad path costs nothing.
  ProgramTrace trace("serdemo", host_clock());
  if (!trace.open(options.value("trace"), line_address)) return kExitCantCreate;

  // Opened before the help screens: without COM1 the demonstration would
  // only time out against nothing.
  PcComPorts ports([&](int com_index) { return open_serial_line(line_address, com_index); },
                   poll_period);
  const LineOpenResult& com1 = ports.open(kCom1);
  if (!com1.line) {
    std::fprintf(stderr, "serdemo: %s\n", open_failure(ports, com1, options).c_str());
    return com1.exit_status != 0 ? com1.exit_status : kExitDemoGaveUp;
  }

  TerminalConsole terminal;
  SystemClock clock(host_clock());
  Console console(terminal, clock);
  Serdemo serdemo(ports.bios(), console, trace.trace(), com1.line->name());
  int status = run_demonstration(serdemo, ports.bios(), console);

  // A device lost during the run (a USB adapter pulled) is told after the
  // screen is done with.
  for (const std::string& problem : com_port_problems(ports, other_choice(options))) {
    std::fprintf(stderr, "serdemo: %s\n", problem.c_str());
    if (status == 0) status = kExitDemoGaveUp;
  }
  trace.finish();
  return status;
}

}  // namespace
}  // namespace gm::serdemo

int main(int argc, char** argv) { return gm::serdemo::run(argc, argv); }
