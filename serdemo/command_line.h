// serdemo's command line: the options it takes, and what `serdemo --help`
// prints (the options, the environment, the exit statuses, and how a
// keyboard at end of file counts).
#pragma once

#include <span>

#include "common/cli/program_options.h"

namespace gm::serdemo {

// --device, --sim, --trace, --list-ports, --help and --version.
std::span<const KnownOption> serdemo_options();

extern const char* const kSerdemoUsage;

}  // namespace gm::serdemo
