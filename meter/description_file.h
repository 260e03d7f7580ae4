// Meter description files: a small TOML format that describes a simulated
// instrument (model, channels, probes, factor tables, layout word, line
// format) and the faults it shows. Parsed with toml++; the image builder
// of eeprom_image.h writes the values at their addresses.
//
//   model = "SERIES-7400"          # or "MODEL-7100"; default SERIES-7400
//   seed = 1                       # reading noise and faults given with a rate
//   [line]                         # optional
//   format = "9600,8N1"            # the meter's own format; absent = follows the PC
//   pace = false                   # characters at the line's real rate
//   [[channel]]                    # one table per channel, channel 1 first;
//   present = true                 #   channels not listed are absent
//   field = 12.5                   # gauss, for MEASURE; default 40 % of the range
//   [channel.field]                # or a field that follows time (field_scenario.h),
//   constant = 12.5                #   t in seconds from the meter's first command, gauss:
//   drift_per_hour = 0.2           #   constant + drift + sine + steps + noise
//   sine_amplitude = 0.5  sine_period = 60
//   steps = [{ at = 30, by = 100.0 }]         # from t = 30 s on, 100 G more
//   noise = 0.01                   # uniform within +-0.01 G, from the seed
//   unplugged = [{ from = 40, until = 45 }]   # "NO PROBE" while from <= t < until
//   [channel.meter]                # factors; each table optional, default 1.0
//   matching = [5 floats]          # 3G, 30G, 300G, 3kG, 30kG ranges
//   frequency = [41 floats]
//   layout = 1171                  # the layout word
//   linearity_3G = [11], linearity_30G, linearity_300G, linearity_3kG, linearity_30kG
//   reversibility = [7]
//   bytes = [{ address = 240, values = [0x12, 0x34] }]   # raw bytes, written last
//   [channel.probe]                # present = a probe is connected
//   model = "HPT-4812A"            # up to 12 characters
//   serial = 1042387
//   linearity = [39], frequency = [16], bytes = [...]
//   [faults]
//   switched_off = false
//   silent_from = 0                # no answer from this command number on
//   refuse = [{ channel = 1, eeprom = "meter", address = 58 }]   # channel 0 = any
//   [[faults.reply]]
//   kind = "stray"                 # stray short long drop slow noise parity framing overrun
//   command = "$*ER"  from = 1  count = 0  rate = 1.0  delay_ms = 500  char = "#"  position = 0
//   digits = true                  # noise: may a digit become another digit
//
// Word factors (linearity, reversibility, probe tables) must lie within
// 0 to 6.5535. Unknown keys are refused, so a misspelt key is not ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meter/fault_plan.h"
#include "meter/instrument.h"

namespace gm::meter {

struct Description {
  Instrument instrument;
  FaultPlan faults;
  std::uint64_t seed = 1;
};

// What is wrong with a description: the file cannot be read (missing, no
// permission, a directory) or what it says is malformed. The programs end
// with a different exit status for each.
enum class DescriptionFault { kUnreadable, kMalformed };

struct DescriptionError {
  std::string file;
  int line = 0;  // 0 when the error has no line (the file cannot be read)
  std::string reason;
  DescriptionFault fault = DescriptionFault::kMalformed;
  // "FILE:LINE: REASON", or "FILE: REASON" without a line.
  std::string message() const;
};

struct DescriptionResult {
  std::optional<Description> description;
  DescriptionError error;  // set when description is empty
};

// Reads and parses the file at `path`. One that cannot be opened, or is
// not a regular file (a directory, a FIFO), is kUnreadable.
DescriptionResult load_description_file(const std::string& path);
// The same from text in memory; `name` stands for the file in errors.
DescriptionResult parse_description(std::string_view text, const std::string& name);

}  // namespace gm::meter
