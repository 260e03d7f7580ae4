/*
 * Lays out stored reports as a column table or as a JSON array. Both functions walk the reports in
 * the order they are given, without sorting, so that order is the caller's to choose. The table
 * marks empty fields with a dash, where the JSON rows use null.
 */
#include "gmreport/archive_listing.h"

#include <nlohmann/json.hpp>

#include "gmreport/text_escape.h"

namespace gm::gmreport {
namespace {

// Width counts bytes. Text that fills its column still gets one space, so neighbours stay apart: a
// meter of 14 bytes takes 15 and shifts the rest of its line.
std::string pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

nlohmann::json json_or_null(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

std::string list_text(const std::vector<StoredReport>& reports) {
  if (reports.empty()) return "";
  std::string text = pad("ID", 6) + pad("METER", 14) + pad("CH", 4) + pad("PROBE", 20) +
                     pad("SERIAL", 12) + pad("UNLOADED", 27) + "FILE\n";
  for (const StoredReport& r : reports) {
    // The model is shown for the state "probe" alone; another state takes its place in
    // parentheses, as "(absent)" for "absent".
    std::string probe =
        r.channel_state == "probe" ? printable(r.probe_model) : "(" + r.channel_state + ")";
    text += pad(std::to_string(r.id), 6) + pad(r.meter.empty() ? "-" : printable(r.meter), 14) +
            pad(std::to_string(r.channel), 4) + pad(probe, 20) +
            pad(r.probe_serial.empty() ? "-" : r.probe_serial, 12) + pad(r.unloaded_at, 27) +
            printable(r.file_name) + "\n";
  }
  return text;
}

std::string list_json(const std::vector<StoredReport>& reports) {
  nlohmann::json rows = nlohmann::json::array();
  for (const StoredReport& r : reports) {
    rows.push_back({{"id", r.id},
                    {"meter", json_or_null(r.meter)},
                    {"channel", r.channel},
                    {"channel_state", r.channel_state},
                    {"probe_model", json_or_null(r.probe_model)},
                    {"probe_serial", json_or_null(r.probe_serial)},
                    {"unloaded", r.unloaded_at},
                    {"added", r.added_at},
                    {"file", r.file_name},
                    {"sha256", r.sha256}});
  }
  // Names that are not UTF-8 come out with U+FFFD instead of failing.
  return rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace gm::gmreport
