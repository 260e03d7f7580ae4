// What a logging run is asked to do: the command line's settings, and
// what the start record names of the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gmlog/log_formats.h"
#include "gmlog/reading_value.h"

namespace gm::gmlog {

struct LogSettings {
  std::vector<int> channels{1};
  std::chrono::nanoseconds interval{std::chrono::seconds(1)};
  bool fast = false;
  std::optional<std::chrono::nanoseconds> duration;
  std::optional<std::uint64_t> count;  // readings of each channel
  std::optional<int> mode;             // 1 to 4
  std::optional<int> range;            // 1 to 7
  bool peak = false;
  bool lock = false;
  bool auto_range = false;  // --range=auto: one range up on OVERLOAD, down below 9 % of full scale
  // --limit=CH:LOW:HIGH[:HYST], in the log's unit.
  struct Limit {
    int channel = 1;
    double low = 0.0;
    double high = 0.0;
    double hysteresis = 0.0;
  };
  std::vector<Limit> limits;
  bool stop_on_alarm = false;
  // --no-hangup: a run that outlives its terminal (SIGHUP ignored, the
  // display stopped when the terminal closes).
  bool no_hangup = false;
  // How long a lost device or a silent meter is tried again before the
  // run ends; 0: not at all.
  std::chrono::nanoseconds reconnect{std::chrono::minutes(5)};
  Unit unit = Unit::kGauss;
  LogFormat format = LogFormat::kCsv;
  // What the start record names.
  std::string command_line;
  std::string device;
  std::string line;  // "9600,8N1"
  std::string host;
  std::string run_id;  // the run's UUID (run_id.h); "" writes none
};

}  // namespace gm::gmlog
