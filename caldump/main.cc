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
#include "caldump/report_files.h"
#include "caldump/report_names.h"
#include "caldump/run_sequence.h"
#include "caldump/word_notes.h"
#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "common/cli/program_trace.h"
#include "common/console.h"
#include "common/typed_text.h"
#include "hosts/com_port_problems.h"
#include "hosts/default_device.h"
#include "hosts/host_clock.h"
#include "hosts/open_serial_line.h"
#include "hosts/poll_period.h"
#include "hosts/port_listing.h"
#include "platform/clock.h"
#include "platform/file_store.h"
#include "platform/interrupts.h"
#include "platform/pc_com_ports.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"

namespace gm::caldump {
namespace {

int usage_error(const std::string& error) { return report_usage_error("caldump", error); }

// One line on standard error that names what the person typed: a control
// character in a file name must not act on the terminal.
void say(const std::string& line) {
  std::fprintf(stderr, "caldump: %s\n", typed_text_to_display(line, locale_is_utf8()).c_str());
}

// A device lost after the three reports were written (during the last
// NOTEST): the run succeeded, and only the meter's state is in doubt.
std::string lost_at_the_end(const SerialLine& line, int com) {
  return "lost " + line.name() + " (COM" + std::to_string(com + 1) +
         ") after the reports were written: " + reason(*line.lost()) +
         "; the three reports are complete, but the meter may still be in test mode: power it "
         "down and back up";
}

// The lines on standard error once the screen is done with: the words not
// taken as typed, the device that could not be opened or was lost, a
// meter that never answered, a report that could not be written or a line
// too noisy to verify (`report_failure`).
void report_problems(const PcComPorts& ports, const LineOpenResult& opened,
                     const CaldumpCommandLine& line, const std::string& device, int status,
                     const std::optional<std::string>& report_failure) {
  std::vector<std::string> problems =
      com_port_problems(ports, line.options.has("device") ? "give another --device" : "");
  // The line for a meter that never answered names a COM word it did not take.
  bool no_answer = problems.empty() && status == kExitNoLink;
  std::vector<std::string> notes = word_notes(line.options.positional, line.settings);
  for (const std::string& note : notes) {
    if (no_answer && note.starts_with(line.options.positional[0] + " is not COM")) continue;
    say(note);
  }
  if (status == 0 && opened.line && opened.line->lost()) {
    say(lost_at_the_end(*opened.line, line.settings.COMM));
    return;
  }
  for (const std::string& problem : problems)
    std::fprintf(stderr, "caldump: %s\n", problem.c_str());
  if (report_failure) say(*report_failure);
  if (no_answer) {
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
  if (line.options.has("help")) return write_program_text("caldump", caldump_usage_text());
  if (line.options.has("version")) return write_program_text("caldump", version_text("caldump"));
  if (line.options.has("list-ports")) return write_program_text("caldump", list_ports_text(3));
  const CaldumpSettings& settings = line.settings;
  std::string address_error;
  std::string device = choose_line_address(line.options, com_environment_name(settings.COMM),
                                           com_default_device(settings.COMM), &address_error);
  if (!address_error.empty()) return usage_error(address_error);
  std::string poll_error;
  std::chrono::nanoseconds poll_period = poll_period_from_environment(&poll_error);
  if (!poll_error.empty()) return usage_error(poll_error);

  // Before any file is created or anything is sent: two of the files would
  // be one, and one of them lost.
  std::optional<std::string> trace_path;
  if (auto path = line.options.value("trace")) trace_path = std::string(*path);
  if (std::optional<std::string> clash =
          report_name_clash(settings, trace_path, HostFileStore::names_ignore_case())) {
    say(*clash);
    return kExitUsage;
  }

  ProgramTrace trace("caldump", host_clock());
  if (!trace.open(line.options.value("trace"), device)) return kExitCantCreate;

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

  SystemClock clock(host_clock());
  HostFileStore files;
  int status;
  std::optional<std::string> report_failure;
  {
    // Quiet mode touches neither the terminal nor standard output.
    std::optional<TerminalConsole> terminal;
    std::optional<Console> console;
    if (settings.DISPLAY_STATUS == 'Y') {
      terminal.emplace();
      console.emplace(*terminal, clock);
    }
    Caldump cd(settings, {ports.port_io(), ports.bios(), console ? &*console : nullptr, clock,
                          trace.trace(), files, device});
    status = run_caldump(cd);
    if (status == kExitFileError) report_failure = report_failure_line(cd.reports, settings);
    if (status == kExitNotAnswering && cd.verifying.too_noisy)
      report_failure = too_noisy_line(cd.verifying);
  }
  report_problems(ports, opened, line, device, status, report_failure);
  trace.finish(", the reports are not affected");
  return status;
}

}  // namespace
}  // namespace gm::caldump

int main(int argc, char** argv) { return gm::caldump::run(argc, argv); }
