// busdemo's command line: the options it takes, and what `busdemo --help`
// prints (the controller addresses, the exit statuses, the environment).
#pragma once

#include <span>

#include "common/cli/program_options.h"

namespace gm::busdemo {

// --gpib, --sim, --trace, --list-ports, --help and --version.
std::span<const KnownOption> busdemo_options();

extern const char* const kBusdemoUsage;

}  // namespace gm::busdemo
