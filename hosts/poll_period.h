// The poll period a run uses, from the environment: the one setting
// through which tests and slow links change how much wall time an empty
// status poll stands for (platform/clock.h).
#pragma once

#include <chrono>
#include <string>

namespace gm {

// Wall time that one empty status poll stands for: GM_POLL_NS nanoseconds
// (default 1000, so 1,000,000 empty polls take about one second; unset or
// empty gives the default). Anything but a whole number from 1 to
// 1000000000 (1 s) is refused: the default is returned and *error holds the
// line for the person, without the program's name; the programs end with
// status 64 then. *error is cleared otherwise.
std::chrono::nanoseconds poll_period_from_environment(std::string* error);

}  // namespace gm
