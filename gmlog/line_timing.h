// What a serial line of `format` allows the logger. One MEASURE exchange
// is 25 characters on the line: ESC, 11 characters and CR out, 11 and CR
// back. A reply is waited for 40 characters' time, and never less than
// 250 ms (the meter's own time to answer). A slot of every channel that
// takes longer than the interval cannot be kept: each missed slot will
// be an overrun.
#pragma once

#include <chrono>

#include "gmlog/log_settings.h"
#include "platform/line_format.h"

namespace gm::gmlog {

struct LineTiming {
  std::chrono::nanoseconds character_time{0};  // whole nanoseconds, rounded down
  std::chrono::nanoseconds reply_timeout{0};
  double slot_seconds = 0.0;  // one exchange of each channel
  // Not fast, and the interval shorter than slot_seconds.
  bool interval_too_short = false;
};

LineTiming line_timing(const LineFormat& format, const LogSettings& settings);

}  // namespace gm::gmlog
