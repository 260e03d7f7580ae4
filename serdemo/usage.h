// What `serdemo --help` prints: the options, the environment, the exit
// statuses, and how a keyboard at end of file counts.
#pragma once

namespace gm::serdemo {

extern const char* const kSerdemoUsage;

}  // namespace gm::serdemo
