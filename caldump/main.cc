// caldump: builds the services (COM ports over the chosen device, the
// terminal console in display mode, the clock, the trace) and runs.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caldump/caldump.h"
#include "caldump/command_line.h"
#include "caldump/no_answer_line.h"
#include "caldump/run_sequence.h"
#include "common/cli/exchange_trace.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "common/console.h"
#include "hosts/line_address.h"
#include "hosts/pc_assembly.h"
#include "hosts/port_listing.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/pc_com_ports.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"

namespace gm::caldump {
namespace {

int usage_error(const std::string& error) { return report_usage_error("caldump", error); }

// The lines on standard error once the screen is done with: the device
// that could not be opened or was lost, else a meter that never answered.
void report_problems(const PcComPorts& ports, const CaldumpCommandLine& line,
                     const std::string& device, int status) {
  std::vector<std::string> problems =
      ports.problems(line.options.has("device") ? "give another --device" : "");
  for (const std::string& problem : problems)
    std::fprintf(stderr, "caldump: %s\n", problem.c_str());
  if (problems.empty() && status == 1) {
    std::optional<std::string> port_word;
    if (!line.options.positional.empty()) port_word = line.options.positional[0];
    std::fprintf(stderr, "caldump: %s\n", no_answer_line(line.settings, device, port_word).c_str());
  }
}

int run(int argc, char** argv) {
  prepare_standard_streams();
  install_interrupt_handlers();
  CaldumpCommandLine line = parse_caldump_command_line(argc, argv);
  if (!line.error.empty()) return usage_error(line.error);
  if (line.options.has("help")) {
    std::fputs(caldump_usage_text().c_str(), stdout);
    return 0;
  }
  if (line.options.has("version")) {
    std::fputs(version_text("caldump").c_str(), stdout);
    return 0;
  }
  if (line.options.has("list-ports")) {
    std::fputs(list_ports_text(3).c_str(), stdout);
    return 0;
  }
  const CaldumpSettings& settings = line.settings;
  std::string address_error;
  std::string device = choose_line_address(line.options, com_environment_name(settings.COMM),
                                           com_default_device(settings.COMM), &address_error);
  if (!address_error.empty()) return usage_error(address_error);
  std::string poll_error;
  std::chrono::nanoseconds poll_period = poll_period_from_environment(&poll_error);
  if (!poll_error.empty()) return usage_error(poll_error);

  NoTrace no_trace;
  std::unique_ptr<JsonLinesTrace> json_trace;
  if (auto path = line.options.value("trace")) {
    OsError error;
    json_trace = JsonLinesTrace::create(*path, "caldump", device, &error);
    if (!json_trace) {
      std::fprintf(stderr, "caldump: %s\n", trace_create_failure(error).c_str());
      return kExitCantCreate;
    }
  }
  ExchangeTrace& trace = json_trace ? static_cast<ExchangeTrace&>(*json_trace) : no_trace;

  // Only the selected port has a device; the others are absent UARTs.
  const int com = settings.COMM;
  PcComPorts ports(
      [&](int index) { return index == com ? open_serial_line(device, index) : LineOpenResult{}; },
      poll_period);
  const LineOpenResult& opened = ports.open(com);
  if (opened.exit_status != 0) {
    // A bad meter description: nothing has been shown or sent yet.
    if (opened.error) std::fprintf(stderr, "caldump: cannot %s\n", describe(*opened.error).c_str());
    return opened.exit_status;
  }

  SystemClock clock;
  int status;
  {
    // Quiet mode touches neither the terminal nor standard output.
    std::optional<TerminalConsole> terminal;
    std::optional<Console> console;
    if (settings.DISPLAY_STATUS == 'Y') {
      terminal.emplace();
      console.emplace(*terminal, clock);
    }
    Caldump cd(settings, {ports.port_io(), ports.bios(), console ? &*console : nullptr, clock,
                          trace, device});
    status = run_caldump(cd);
  }
  report_problems(ports, line, device, status);
  if (json_trace) {
    if (std::optional<OsError> failure = json_trace->finish()) {
      std::fprintf(stderr, "caldump: %s, the reports are not affected\n",
                   trace_write_failure(*failure).c_str());
    }
  }
  return status;
}

}  // namespace
}  // namespace gm::caldump

int main(int argc, char** argv) { return gm::caldump::run(argc, argv); }
