// The simulated meter as every simulated front gets it: the in-process
// serial line (GM_COMn=sim or sim:FILE), the simulated bus (GM_GPIB=sim or
// sim:FILE) and gmsim. One loader for "a description file or the built-in
// sample", one wording for each way it fails, and the same environment
// settings for every front:
//
//   GM_SIM_PACE  set and neither empty nor 0: characters take their real
//                time on a line (a bus has no line rate; it ignores this)
//   GM_SIM_SEED  N: the seed for reading noise and faults given with a
//                rate, in place of the description's
//   GM_SIM_LOG   FILE: the meter's exchanges as an exchange trace
//                (program "gmsim")
//
// gmsim's own options (--pace, --seed, --trace or --log) win over these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/cli/exchange_trace.h"
#include "meter/description_file.h"
#include "meter/gaussmeter.h"
#include "platform/line_open.h"
#include "platform/monotonic_clock.h"

namespace gm {

// The GM_SIM_* settings as the environment gives them now.
struct SimEnvironment {
  bool pace = false;
  std::optional<std::uint64_t> seed;
  std::string log;  // empty: no exchange trace
};
SimEnvironment sim_environment();

struct SimulatedMeterLoad {
  std::optional<meter::Description> description;  // empty on failure
  OsError error;                                  // why not: description_failure()
  int exit_status = 0;                            // 66 unreadable, 65 malformed
};

// The meter of `description_file` (empty: the built-in sample), with
// GM_SIM_PACE and GM_SIM_SEED applied.
SimulatedMeterLoad load_simulated_meter(const std::string& description_file);

// A description that cannot be loaded, as what could not be done and why:
// {"load meter description FILE", REASON}, with ":LINE" after FILE where
// the file says something wrong. A program shows it as "cannot " and
// describe() of it, as it shows a device it cannot open.
OsError description_failure(const meter::DescriptionError& error);

// An exchange observer (Gaussmeter::set_exchange_observer) that writes
// each exchange to `trace` as the meter's side of the line named `port`;
// it keeps the trace alive.
std::function<void(const meter::Exchange&)> exchange_logger(std::shared_ptr<ExchangeTrace> trace,
                                                            std::string port);

// When GM_SIM_LOG is set: the meter's exchanges go to that file from now
// on, as those of `device` ("sim", "sim:FILE"). A file that cannot be
// created gives its OsError and leaves the meter as it was.
std::optional<OsError> log_to_sim_log(meter::Gaussmeter& meter, const std::string& device,
                                      MonotonicClock& clock);

// The in-process meter behind a COM port: "sim" (empty description_file)
// or "sim:FILE", waiting through `clock`. A description that fails gives
// no line, exit_status 66 or 65 and description_failure() as the error; a
// GM_SIM_LOG that cannot be created gives no line and its OsError.
LineOpenResult open_simulated_line(const std::string& description_file, MonotonicClock& clock);

}  // namespace gm
