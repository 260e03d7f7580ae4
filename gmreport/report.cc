/*
 * Tells from a report's own contents whether its channel had a probe, had none or was absent, and
 * builds on that answer. channel_state() weighs the probe model and the factor texts;
 * table_read(), and through it reports_that_read(), and unload_label() depend on it, so a change
 * to its rule shifts both which tables count as read and how an unload is labelled.
 */
#include "gmreport/report.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "gmreport/archive_time.h"

namespace gm::gmreport {

bool Factor::finite() const { return std::isfinite(value); }

std::string CalibrationTime::iso() const {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", year, month, day, hour, minute);
  return text;
}

std::string CalibrationTime::text() const {
  std::string iso_text = iso();
  // Index 10 is the 'T' only while the date takes ten characters, as "1990-05-14" does.
  iso_text[10] = ' ';
  return iso_text;
}

bool Report::holds_defaults(std::size_t index) const {
  for (const Pair& pair : tables[index]) {
    if (!pair.factor.is_default()) return false;
  }
  return true;
}

ChannelState channel_state(const Report& report) {
  // The probe model is tested first, so a connected probe whose tables are all 1.000000 still
  // counts as kProbe.
  if (report.probe_connected()) return ChannelState::kProbe;
  for (std::size_t i = 0; i < kTableCount; ++i) {
    if (!report.holds_defaults(i)) return ChannelState::kNoProbe;
  }
  return ChannelState::kAbsent;
}

bool table_read(const Report& report, std::size_t table) {
  switch (channel_state(report)) {
    case ChannelState::kProbe:
      return true;
    case ChannelState::kNoProbe:
      // Drops probe_lin and probe_freq and keeps the ten chan_ tables; a new probe table needs the
      // same prefix.
      return !std::string_view(table_layouts()[table].name).starts_with("probe_");
    case ChannelState::kAbsent:
      return false;
  }
  return false;
}

std::vector<std::size_t> reports_that_read(const std::vector<Report>& reports, std::size_t table) {
  std::vector<std::size_t> found;
  for (std::size_t r = 0; r < reports.size(); ++r) {
    if (table_read(reports[r], table)) found.push_back(r);
  }
  return found;
}

std::string unload_label(const Report& report) {
  std::string text = "channel " + std::to_string(report.channel);
  switch (channel_state(report)) {
    case ChannelState::kProbe:
      text += ", probe " + report.probe_serial;
      break;
    case ChannelState::kNoProbe:
      text += ", no probe";
      break;
    case ChannelState::kAbsent:
      text += " absent";
      break;
  }
  return text + ", unloaded " + unloaded_time(report.when);
}

const char* channel_state_name(ChannelState state) {
  switch (state) {
    case ChannelState::kProbe:
      return "probe";
    case ChannelState::kNoProbe:
      return "no probe";
    case ChannelState::kAbsent:
      return "absent";
  }
  return "absent";
}

}  // namespace gm::gmreport
