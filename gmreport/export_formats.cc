/*
 * Turns reports into one JSON or CSV string, which the caller writes out. Both forms pair
 * report.tables[t] with table_layouts()[t], so the two must stay in the same order. JSON nests the
 * pairs under their table's name and gives factors as numbers, while CSV repeats the report's and
 * the table's columns on each row and copies the factor's text.
 */
#include "gmreport/export_formats.h"

#include <nlohmann/json.hpp>

#include "gmreport/archive_time.h"

namespace gm::gmreport {
namespace {

using Json = nlohmann::ordered_json;

Json factor_json(const Factor& factor) {
  if (factor.finite()) return factor.value;
  // NaN has to be tested first: it compares false with 0 and would otherwise come out as "inf".
  if (std::isnan(factor.value)) return "nan";
  return factor.value < 0 ? "-inf" : "inf";
}

Json report_json(const Report& report) {
  Json item;
  item["file"] = report.file;
  item["channel"] = report.channel;
  item["unloaded"] = unloaded_time(report.when);
  item["date_time"] = report.when.iso();
  item["channel_state"] = channel_state_name(channel_state(report));
  if (report.probe_connected()) {
    item["probe_model"] = report.probe_model;
    item["probe_serial"] = report.probe_serial;
  } else {
    item["probe_model"] = nullptr;
    item["probe_serial"] = nullptr;
  }
  // ordered_json keeps keys in the order they are set, so the tables follow table_layouts()
  // instead of being sorted by name.
  Json tables = Json::object();
  const auto& layouts = table_layouts();
  for (std::size_t t = 0; t < kTableCount; ++t) {
    Json pairs = Json::array();
    for (const Pair& pair : report.tables[t]) {
      pairs.push_back({{"nominal", pair.nominal}, {"factor", factor_json(pair.factor)}});
    }
    tables[layouts[t].name] = {
        {"title", layouts[t].title}, {"unit", layouts[t].unit}, {"pairs", std::move(pairs)}};
  }
  item["tables"] = std::move(tables);
  return item;
}

}  // namespace

std::string json_export(const std::vector<Report>& reports) {
  Json all = Json::array();
  for (const Report& report : reports) all.push_back(report_json(report));
  return all.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csv_export(const std::vector<Report>& reports) {
  std::string out = "file,channel,unloaded,probe_serial,table,title,nominal,unit,factor\r\n";
  const auto& layouts = table_layouts();
  for (const Report& report : reports) {
    // Built once per report and repeated for each pair; a table without pairs therefore adds no
    // row.
    std::string prefix = csv_field(report.file) + "," + std::to_string(report.channel) + "," +
                         unloaded_time(report.when) + "," +
                         (report.probe_connected() ? csv_field(report.probe_serial) : "") + ",";
    for (std::size_t t = 0; t < kTableCount; ++t) {
      std::string table = std::string(layouts[t].name) + "," + csv_field(layouts[t].title) + ",";
      for (const Pair& pair : report.tables[t]) {
        out += prefix + table + nominal_text(pair.nominal) + "," + layouts[t].unit + "," +
               pair.factor.text + "\r\n";
      }
    }
  }
  return out;
}

}  // namespace gm::gmreport
