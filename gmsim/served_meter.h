// The meter gmsim serves: the description (or the built-in sample) with
// what the command line adds to it. The command line's faults join the
// description's own; its seed, pacing and line format win over the
// description's and the environment's.
#pragma once

#include "gmsim/command_line.h"
#include "meter/description_file.h"
#include "meter/fault_plan.h"

namespace gm::gmsim {

meter::Description with_command_line(meter::Description description, const GmsimConfig& config);

// Whether `faults` mark characters with line errors (parity, framing,
// overrun), which only an in-process line can show.
bool has_line_error_faults(const meter::FaultPlan& faults);

}  // namespace gm::gmsim
