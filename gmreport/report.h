// One channel report as read from its file: the channel, when it was
// written (the unload), the probe, and the twelve factor tables.
//
// A channel without a probe and an absent channel both carry the probe
// texts "no probe connected" and " " (one blank) and the built-in probe
// factors; an absent channel also carries the built-in meter factors.
// channel_state() tells the three apart. (An absent channel cannot be
// told from a present one whose EEPROM holds exactly 1.0 in every meter
// factor; real meters do not.)
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gmreport/report_layout.h"

namespace gm::gmreport {

// A correction factor as the report gives it.
struct Factor {
  double value = 1.0;  // NaN or an infinity for the non-finite forms
  std::string text;    // as written: "1.000000", "0.998500", "nan", "inf", "-inf"

  bool is_default() const { return text == "1.000000"; }
  bool finite() const;
};

struct Pair {
  double nominal = 0;  // the table's nominal value (the decimal, not the float)
  Factor factor;
};

struct CalibrationTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;

  // ISO 8601 without seconds or zone: "1990-05-14T09:05" (the meter's PC
  // gave local time and no zone).
  std::string iso() const;
  // For people: "1990-05-14 09:05".
  std::string text() const;
};

enum class ChannelState { kProbe, kNoProbe, kAbsent };

inline constexpr const char* kNoProbeModel = "no probe connected";
inline constexpr const char* kNoProbeSerial = " ";

struct Report {
  std::string file;  // the name it was read under
  int channel = 0;   // 1 to 3
  CalibrationTime when;
  std::string probe_model;   // as written; kNoProbeModel without a probe
  std::string probe_serial;  // decimal digits; kNoProbeSerial without a probe
  std::array<std::vector<Pair>, kTableCount> tables;

  bool probe_connected() const { return probe_model != kNoProbeModel; }
  // True when every factor of table `index` is the built-in 1.0.
  bool holds_defaults(std::size_t index) const;
};

ChannelState channel_state(const Report& report);

// Whether table `table` of `report` holds factors read from an EEPROM:
// not a probe table of a channel without a probe, nor any table of an
// absent channel (those hold the built-in 1.0 only).
bool table_read(const Report& report, std::size_t table);

// The indexes of those of `reports` that read table `table`, in order.
std::vector<std::size_t> reports_that_read(const std::vector<Report>& reports, std::size_t table);

// What tells one unload from another in a legend or a column heading:
// "channel 1, probe 1042387, unloaded 1990-05-14T09:05:00+02:00", "channel 2, no
// probe, unloaded ..." or "channel 3 absent, unloaded ...".
std::string unload_label(const Report& report);
// "probe", "no probe", "absent": the words used in exports and the archive.
const char* channel_state_name(ChannelState state);

}  // namespace gm::gmreport
