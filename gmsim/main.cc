// gmsim: the simulated gaussmeter as a server, on a new pseudo-terminal or
// a real serial device. See command_line.h and `gmsim --help`.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/cli/exchange_trace.h"
#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "gmsim/command_line.h"
#include "gmsim/examples_directory.h"
#include "gmsim/prologix_server.h"
#include "gmsim/serial_front.h"
#include "gmsim/server_link.h"
#include "hosts/port_listing.h"
#include "meter/description_file.h"
#include "platform/interrupts.h"
#include "platform/standard_streams.h"

namespace gm::meter {
namespace {

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "gmsim: %s\n", message.c_str());
  return status;
}

bool has_line_error_faults(const FaultPlan& faults) {
  for (const ReplyFaultRule& r : faults.replies) {
    if (r.kind == ReplyFault::kLineError) return true;
  }
  return false;
}

// The front the command line asks for, on `meter`.
std::unique_ptr<MeterFront> make_front(const GmsimConfig& config, Gaussmeter meter,
                                       const std::string& port,
                                       std::unique_ptr<ExchangeTrace> trace) {
  switch (config.front) {
    case FrontKind::kSerial:
      break;
    case FrontKind::kGpib:
      return make_prologix_front(std::move(meter), stderr);
  }
  return std::make_unique<SerialFront>(std::move(meter), port, std::move(trace));
}

int run(const GmsimConfig& config) {
  Description d{builtin_sample_instrument(), {}, 1};
  if (!config.description.empty()) {
    DescriptionResult loaded = load_description_file(config.description);
    if (!loaded.description) {
      return fail(loaded.error.exit_status, loaded.error.message() + "; see " +
                                                meter_examples_directory() + " for the format");
    }
    d = std::move(*loaded.description);
  }
  FaultPlan& faults = d.faults;
  faults.switched_off = faults.switched_off || config.faults.switched_off;
  if (config.faults.silent_from != 0) faults.silent_from = config.faults.silent_from;
  faults.refused.insert(faults.refused.end(), config.faults.refused.begin(),
                        config.faults.refused.end());
  faults.replies.insert(faults.replies.end(), config.faults.replies.begin(),
                        config.faults.replies.end());
  if (config.seed) d.seed = *config.seed;
  d.instrument.pace = d.instrument.pace || config.pace;
  if (config.line) d.instrument.line_format = config.line;
  if (has_line_error_faults(faults)) {
    std::fprintf(stderr,
                 "gmsim: line-error faults (parity, framing, overrun) show only on an in-process "
                 "meter (GM_COMn=sim); here those characters go out unmarked\n");
  }

  // The log is created before anything is served, whichever front, so a
  // bad path is told at once; its first line names where the meter is.
  std::unique_ptr<JsonLinesTrace> log;
  auto create_log = [&](const std::string& device) {
    if (config.log.empty()) return true;
    OsError log_error;
    log = JsonLinesTrace::create(config.log, "gmsim", device, &log_error);
    if (!log) fail(kExitCantCreate, trace_create_failure(log_error, config.log_option));
    return log != nullptr;
  };

  install_interrupt_handlers();
  if (config.tcp_port) {
    if (!create_log("tcp:" + std::to_string(*config.tcp_port))) return kExitCantCreate;
    auto front = make_front(config, Gaussmeter(std::move(d.instrument), std::move(faults), d.seed),
                            "tcp", nullptr);
    return serve_prologix_tcp(*front, *config.tcp_port, config.print_port, stdout, stderr);
  }
  ServerLine line;
  std::optional<OsError> error;
  if (config.device.empty()) {
    error = open_pseudo_terminal(&line);
  } else {
    // On a real line the hardware does the framing: the meter's side is
    // set to its format and the crossing is physical.
    LineFormat format = d.instrument.line_format.value_or(LineFormat{});
    d.instrument.line_format.reset();
    error = open_serial_device(config.device, format, &line);
  }
  if (error) {
    return fail(
        kExitIoError,
        "cannot " + describe(*error) +
            (config.device.empty() ? "" : "; check the device and that no other program has it"));
  }
  // The log first: a log that cannot be created leaves no link behind.
  if (!create_log(line.path)) return kExitCantCreate;
  if (!config.link.empty()) {
    if (auto link_error = make_link(config.link, line.path)) {
      return fail(kExitCantCreate,
                  "cannot " + describe(*link_error) + "; choose another --link path");
    }
  }
  JsonLinesTrace* log_file = log.get();
  if (line.pseudo_terminal && config.front == FrontKind::kSerial) {
    std::fprintf(
        stderr,
        // Two lines that fit an 80-column terminal.
        "gmsim: a pseudo-terminal carries 8 data bits and no parity, so a PC set to 7O1\n"
        "against an 8N1 meter goes unseen here; GM_COMn=sim or a serial port catches it\n");
  }
  auto front =
      make_front(config, Gaussmeter(std::move(d.instrument), std::move(faults), d.seed), line.path,
                 // Only the plain line keeps an exchange log; the log of
                 // another front stays here, open and empty.
                 config.front == FrontKind::kSerial ? std::move(log) : nullptr);

  std::printf("%s\n", line.path.c_str());
  std::fflush(stdout);
  ServeOutcome outcome = serve(line, *front);
  if (!config.link.empty()) {
    // Remove the link only while it still names our terminal.
    char target[4096];
    ssize_t n = readlink(config.link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == line.path)
      unlink(config.link.c_str());
  }
  close(line.fd);
  if (log_file != nullptr) {
    if (std::optional<OsError> failure = log_file->finish()) {
      std::fprintf(stderr, "gmsim: %s\n", trace_write_failure(*failure, "log").c_str());
    }
  }
  if (outcome.error) {
    return fail(kExitIoError, "lost " + describe(*outcome.error) + "; check the cable or adapter");
  }
  return 0;
}

}  // namespace
}  // namespace gm::meter

int main(int argc, char** argv) {
  gm::prepare_standard_streams();
  gm::meter::GmsimCommandLine command_line = gm::meter::parse_gmsim_command_line(argc, argv);
  if (!command_line.error.empty()) {
    return gm::report_usage_error("gmsim", command_line.error);
  }
  if (command_line.config.help) return gm::write_program_text("gmsim", gm::meter::gmsim_usage());
  if (command_line.config.version)
    return gm::write_program_text("gmsim", gm::version_text("gmsim"));
  if (command_line.config.list_ports)
    return gm::write_program_text("gmsim", gm::list_ports_text(-1));
  return gm::meter::run(command_line.config);
}
