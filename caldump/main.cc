// caldump: builds the services (COM ports over the chosen device, the
// terminal console in display mode, the clock, the trace) and runs.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "caldump/caldump.h"
#include "caldump/command_line.h"
#include "caldump/run_sequence.h"
#include "common/console.h"
#include "common/exchange_trace.h"
#include "common/port_listing.h"
#include "common/program_options.h"
#include "common/program_texts.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/line_address.h"
#include "platform/line_open.h"
#include "platform/pc_com_ports.h"
#include "platform/terminal_console.h"

namespace {

int usage_error(const std::string& error) { return gm::report_usage_error("caldump", error); }

// The line about the selected port's device, from the ports' own account.
void report_device_problem(const gm::PcComPorts& ports) {
  for (const std::string& problem : ports.problems()) {
    if (problem.rfind("cannot ", 0) == 0) std::fprintf(stderr, "caldump: %s\n", problem.c_str());
  }
}

int run(int argc, char** argv) {
  gm::install_interrupt_handlers();
  gm::CaldumpCommandLine line = gm::parse_caldump_command_line(argc, argv);
  if (!line.error.empty()) return usage_error(line.error);
  if (line.options.has("help")) {
    std::fputs(gm::caldump_usage_text().c_str(), stdout);
    return 0;
  }
  if (line.options.has("version")) {
    std::fputs(gm::version_text("caldump").c_str(), stdout);
    return 0;
  }
  if (line.options.has("list-ports")) {
    std::fputs(gm::list_ports_text(3).c_str(), stdout);
    return 0;
  }
  const gm::CaldumpSettings& settings = line.settings;
  std::string address_error;
  std::string device =
      gm::choose_line_address(line.options, gm::com_environment_name(settings.COMM),
                              gm::com_default_device(settings.COMM), &address_error);
  if (!address_error.empty()) return usage_error(address_error);

  gm::NoTrace no_trace;
  std::unique_ptr<gm::JsonLinesTrace> json_trace;
  if (auto path = line.options.value("trace")) {
    gm::OsError error;
    json_trace = gm::JsonLinesTrace::create(*path, "caldump", device, &error);
    if (!json_trace) {
      std::fprintf(stderr, "caldump: cannot %s; choose a trace file in a writable directory\n",
                   gm::describe(error).c_str());
      return gm::kExitCantCreate;
    }
  }
  gm::ExchangeTrace& trace = json_trace ? static_cast<gm::ExchangeTrace&>(*json_trace) : no_trace;

  // Only the selected port has a device; the others are absent UARTs.
  const int com = settings.COMM;
  gm::PcComPorts ports(
      [&](int index) {
        return index == com ? gm::open_serial_line(device, index) : gm::LineOpenResult{};
      },
      gm::poll_period_from_environment());
  const gm::LineOpenResult& opened = ports.open(com);
  if (opened.exit_status != 0) {
    // A bad meter description: nothing has been shown or sent yet.
    if (opened.error) std::fprintf(stderr, "caldump: %s\n", gm::describe(*opened.error).c_str());
    return opened.exit_status;
  }

  gm::SystemClock clock;
  int status;
  {
    // Quiet mode touches neither the terminal nor standard output.
    std::optional<gm::TerminalConsole> terminal;
    std::optional<gm::Console> console;
    if (settings.DISPLAY_STATUS == 'Y') {
      terminal.emplace();
      console.emplace(*terminal, clock);
    }
    gm::Caldump cd(settings, {ports.port_io(), ports.bios(), console ? &*console : nullptr, clock,
                              trace, device});
    status = gm::run_caldump(cd);
  }
  if (opened.error) report_device_problem(ports);
  return status;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
