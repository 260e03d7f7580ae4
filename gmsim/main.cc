// gmsim: the simulated gaussmeter as a server, on a new pseudo-terminal or
// a real serial device. See command_line.h and `gmsim --help`.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/cli/exchange_trace.h"
#include "common/cli/exit_status.h"
#include "common/cli/program_options.h"
#include "common/cli/program_texts.h"
#include "gmsim/command_line.h"
#include "gmsim/examples_directory.h"
#include "gmsim/prologix_server.h"
#include "gmsim/serial_front.h"
#include "gmsim/served_meter.h"
#include "gmsim/server_link.h"
#include "hosts/host_clock.h"
#include "hosts/port_listing.h"
#include "hosts/simulated_meter.h"
#include "platform/interrupts.h"
#include "platform/standard_streams.h"

namespace gm::gmsim {
namespace {

int fail(int status, const std::string& message) {
  std::fprintf(stderr, "gmsim: %s\n", message.c_str());
  return status;
}

// The meter to serve, or nullopt after the line that says why (*status
// holds the exit status then).
std::optional<meter::Description> load_meter(const GmsimConfig& config, int* status) {
  SimulatedMeterLoad load = load_simulated_meter(config.description);
  if (!load.description) {
    *status = fail(load.exit_status, "cannot " + describe(load.error) + "; see " +
                                         meter_examples_directory() + " for the format");
    return std::nullopt;
  }
  meter::Description d = with_command_line(std::move(*load.description), config);
  if (has_line_error_faults(d.faults)) {
    std::fprintf(stderr,
                 "gmsim: line-error faults (parity, framing, overrun) show only on an in-process "
                 "meter (GM_COMn=sim); here those characters go out unmarked\n");
  }
  return d;
}

// The exchange log that --log (or else GM_SIM_LOG) asks for: created
// before anything is served, whichever front, so a bad path is told at
// once; its first line names where the meter is.
class ExchangeLog {
 public:
  explicit ExchangeLog(const GmsimConfig& config)
      : path_(config.log.empty() ? sim_environment().log : config.log),
        asked_by_(config.log.empty() ? "GM_SIM_LOG" : config.log_option) {}

  // False after the line that says why it cannot be created.
  bool create(const std::string& device) {
    if (path_.empty()) return true;
    OsError error;
    file_ = JsonLinesTrace::create(path_, "gmsim", device, host_clock(), &error);
    if (!file_) fail(kExitCantCreate, trace_create_failure(error, asked_by_));
    return file_ != nullptr;
  }
  // What the meter's exchanges go to on the line named `port`.
  void attach(meter::Gaussmeter& meter, const std::string& port) {
    if (file_) meter.set_exchange_observer(exchange_logger(file_, port));
  }
  // Tells, in one line, a log that could not be written to the end.
  void finish() {
    if (!file_) return;
    if (std::optional<OsError> failure = file_->finish()) {
      std::fprintf(stderr, "gmsim: %s\n", trace_write_failure(*failure, "log").c_str());
    }
  }

 private:
  std::string path_;
  std::string asked_by_;
  std::shared_ptr<JsonLinesTrace> file_;
};

meter::Gaussmeter meter_of(meter::Description d) {
  return meter::Gaussmeter(std::move(d.instrument), std::move(d.faults), d.seed);
}

int serve_on_tcp(const GmsimConfig& config, meter::Description d, ExchangeLog& log) {
  if (!log.create("tcp:" + std::to_string(*config.tcp_port))) return kExitCantCreate;
  auto front = make_prologix_front(meter_of(std::move(d)), stderr, host_clock());
  return serve_prologix_tcp(*front, *config.tcp_port, config.print_port, stdout, stderr);
}

// The pseudo-terminal, or the serial device of --device; nullopt after the
// line that says why not.
std::optional<ServerLine> open_line(const GmsimConfig& config, meter::Description& d) {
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
  if (!error) return line;
  fail(kExitIoError,
       "cannot " + describe(*error) +
           (config.device.empty() ? "" : "; check the device and that no other program has it"));
  return std::nullopt;
}

void warn_what_a_pty_cannot_check() {
  std::fprintf(stderr,
               // Two lines that fit an 80-column terminal.
               "gmsim: a pseudo-terminal carries 8 data bits and no parity, so a PC set to 7O1\n"
               "against an 8N1 meter goes unseen here; GM_COMn=sim or a serial port catches it\n");
}

// The front the command line asks for, on the line named `port`. Only the
// plain line keeps an exchange log; the log of another front stays open
// and empty.
std::unique_ptr<MeterFront> make_front(const GmsimConfig& config, meter::Description d,
                                       const std::string& port, ExchangeLog& log) {
  meter::Gaussmeter meter = meter_of(std::move(d));
  if (config.front == FrontKind::kGpib)
    return make_prologix_front(std::move(meter), stderr, host_clock());
  log.attach(meter, port);
  return std::make_unique<SerialFront>(std::move(meter), port, host_clock());
}

// Removes --link only while it still names our terminal.
void remove_link(const std::string& link, const std::string& target) {
  char named[4096];
  ssize_t n = readlink(link.c_str(), named, sizeof named - 1);
  if (n > 0 && std::string(named, static_cast<std::size_t>(n)) == target) unlink(link.c_str());
}

int serve_on_line(const GmsimConfig& config, meter::Description d, ExchangeLog& log) {
  std::optional<ServerLine> line = open_line(config, d);
  if (!line) return kExitIoError;
  // The log first: a log that cannot be created leaves no link behind.
  if (!log.create(line->path)) return kExitCantCreate;
  if (!config.link.empty()) {
    if (auto link_error = make_link(config.link, line->path)) {
      return fail(kExitCantCreate,
                  "cannot " + describe(*link_error) + "; choose another --link path");
    }
  }
  if (line->pseudo_terminal && config.front == FrontKind::kSerial) warn_what_a_pty_cannot_check();
  auto front = make_front(config, std::move(d), line->path, log);

  std::printf("%s\n", line->path.c_str());
  std::fflush(stdout);
  ServeOutcome outcome = serve(*line, *front);
  if (!config.link.empty()) remove_link(config.link, line->path);
  close(line->fd);
  log.finish();
  if (outcome.error) {
    return fail(kExitIoError, "lost " + describe(*outcome.error) + "; check the cable or adapter");
  }
  return 0;
}

int run(const GmsimConfig& config) {
  int status = 0;
  std::optional<meter::Description> d = load_meter(config, &status);
  if (!d) return status;
  ExchangeLog log(config);
  install_interrupt_handlers();
  if (config.tcp_port) return serve_on_tcp(config, std::move(*d), log);
  return serve_on_line(config, std::move(*d), log);
}

}  // namespace
}  // namespace gm::gmsim

int main(int argc, char** argv) {
  gm::prepare_standard_streams();
  gm::gmsim::GmsimCommandLine command_line = gm::gmsim::parse_gmsim_command_line(argc, argv);
  if (!command_line.error.empty()) {
    return gm::report_usage_error("gmsim", command_line.error);
  }
  if (command_line.config.help) return gm::write_program_text("gmsim", gm::gmsim::gmsim_usage());
  if (command_line.config.version)
    return gm::write_program_text("gmsim", gm::version_text("gmsim"));
  if (command_line.config.list_ports)
    return gm::write_program_text("gmsim", gm::list_ports_text(-1));
  return gm::gmsim::run(command_line.config);
}
