#include "hosts/simulated_meter.h"

#include <cstdlib>

#include "common/cli/exit_status.h"
#include "meter/sample_instrument.h"
#include "meter/sim_line.h"

namespace gm {
namespace {

const char* environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

SimEnvironment sim_environment() {
  SimEnvironment settings;
  const char* pace = environment_text("GM_SIM_PACE");
  settings.pace = pace != nullptr && std::string(pace) != "0";
  // Read as the serial meter always has: the digits up to the first other
  // character, none giving 0.
  if (const char* seed = std::getenv("GM_SIM_SEED"))
    settings.seed = std::strtoull(seed, nullptr, 10);
  if (const char* log = environment_text("GM_SIM_LOG")) settings.log = log;
  return settings;
}

OsError description_failure(const meter::DescriptionError& error) {
  // Built by appending, which GCC 12 at -O3 does not mistake for an
  // overlapping copy.
  std::string context = "load meter description ";
  context += error.file;
  if (error.line != 0) {
    context += ':';
    context += std::to_string(error.line);
  }
  return OsError{context, 0, error.reason};
}

SimulatedMeterLoad load_simulated_meter(const std::string& description_file) {
  SimulatedMeterLoad load;
  if (description_file.empty()) {
    load.description = meter::Description{meter::builtin_sample_instrument(), {}, 1};
  } else {
    meter::DescriptionResult loaded = meter::load_description_file(description_file);
    if (!loaded.description) {
      load.error = description_failure(loaded.error);
      load.exit_status = loaded.error.fault == meter::DescriptionFault::kUnreadable
                             ? kExitNoInput
                             : kExitDataError;
      return load;
    }
    load.description = std::move(loaded.description);
  }
  SimEnvironment settings = sim_environment();
  if (settings.pace) load.description->instrument.pace = true;
  if (settings.seed) load.description->seed = *settings.seed;
  return load;
}

std::function<void(const meter::Exchange&)> exchange_logger(std::shared_ptr<ExchangeTrace> trace,
                                                            std::string port) {
  return [trace = std::move(trace), port = std::move(port)](const meter::Exchange& e) {
    ExchangeRecord record{port, e.command, e.reply};
    // The same sense as in the programs' traces: outlen counts the command
    // and its CR, inlen the reply as sent.
    record.outlen = static_cast<unsigned>(e.command.size() + 1);
    record.inlen = static_cast<unsigned>(e.reply.size());
    record.accepted = !e.reply.empty();
    trace->record(record);
  };
}

std::optional<OsError> log_to_sim_log(meter::Gaussmeter& meter, const std::string& device,
                                      MonotonicClock& clock) {
  std::string log = sim_environment().log;
  if (log.empty()) return std::nullopt;
  OsError error;
  std::shared_ptr<ExchangeTrace> trace =
      JsonLinesTrace::create(log, "gmsim", device, clock, &error);
  if (!trace) return error;
  meter.set_exchange_observer(exchange_logger(std::move(trace), device));
  return std::nullopt;
}

LineOpenResult open_simulated_line(const std::string& description_file, MonotonicClock& clock) {
  LineOpenResult result;
  SimulatedMeterLoad load = load_simulated_meter(description_file);
  if (!load.description) {
    result.error = load.error;
    result.exit_status = load.exit_status;
    return result;
  }
  meter::Description& d = *load.description;
  std::string name = description_file.empty() ? "sim" : "sim:" + description_file;
  auto line =
      meter::make_sim_line(clock, std::move(d.instrument), std::move(d.faults), d.seed, name);
  if (std::optional<OsError> error = log_to_sim_log(line->meter(), name, clock)) {
    result.error = error;
    return result;
  }
  result.line = std::move(line);
  return result;
}

}  // namespace gm
