// The [faults] table of a meter description (see description_file.h):
// switched off, silent from a command on, refused addresses, and the
// reply faults.
#pragma once

#include "meter/fault_plan.h"
#include "meter/toml_fields.h"

namespace gm::meter {

// Fills `faults` from the [faults] table `t`. BadField for anything wrong.
void read_faults(const toml::table& t, FaultPlan& faults);

}  // namespace gm::meter
