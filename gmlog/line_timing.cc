/*
 * Derives slot length and reply time-out from the time of one character.
 */
#include "gmlog/line_timing.h"

#include <algorithm>
#include <cstdint>

namespace gm::gmlog {

LineTiming line_timing(const LineFormat& format, const LogSettings& settings) {
  double character = static_cast<double>(format.bits_per_character()) / format.baud;
  LineTiming timing;
  // At 9600 baud and 10 bits a character takes about 1.04 ms, so two channels need about 52 ms; 40
  // characters are 42 ms, and the 250 ms floor applies.
  timing.slot_seconds = 25 * character * static_cast<double>(settings.channels.size());
  double interval = std::chrono::duration<double>(settings.interval).count();
  timing.interval_too_short = !settings.fast && interval < timing.slot_seconds;
  timing.character_time = std::chrono::nanoseconds(static_cast<std::int64_t>(character * 1e9));
  timing.reply_timeout = std::max<std::chrono::nanoseconds>(std::chrono::milliseconds(250),
                                                            40 * timing.character_time);
  return timing;
}

}  // namespace gm::gmlog
