#include "gmlog/log_formats.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace gm::gmlog {
namespace {

using json = nlohmann::ordered_json;

// The row columns of csv and tsv.
constexpr std::array<const char*, 16> kColumns = {
    "type",  "seq",  "channel", "channel_seq", "utc",   "t",      "round_trip", "raw",
    "value", "unit", "status",  "end_utc",     "end_t", "reason", "kind",       "detail"};

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A text that reads back as itself without quotes: not empty, no control
// characters or edge blanks, and not JSON of its own.
bool plain_text(const std::string& text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.front() == '"')
    return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return !json::accept(text);
}

std::string header_value(const json& value) {
  if (value.is_string() && plain_text(value.get<std::string>())) return value.get<std::string>();
  return dump(value);
}

// Seconds (t, round_trip, end_t) are whole microseconds: written with
// six decimals at most and never in exponent form (5.5e-05), so that a
// person and a spreadsheet read them as they are. They read back as the
// same number.
bool seconds_column(std::string_view name) {
  return name == "t" || name == "round_trip" || name == "end_t";
}

std::string plain_seconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  std::string out = text;
  while (out.back() == '0' && out[out.size() - 2] != '.') out.pop_back();
  return out;
}

std::string cell_text(std::string_view column, const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_float() && seconds_column(column) && std::isfinite(value.get<double>()) &&
      value.get<double>() == whole_microseconds(value.get<double>()))
    return plain_seconds(value.get<double>());
  return dump(value);
}

std::string csv_cell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string tsv_cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string table_text(const Record& record, LogFormat format) {
  char separator = format == LogFormat::kCsv ? ',' : '\t';
  auto cell = [&](const std::string& text) {
    return format == LogFormat::kCsv ? csv_cell(text) : tsv_cell(text);
  };
  std::string type = record.value("type", "");
  std::string text;
  if (type == "start") {
    text = "# gmlog field log\n";
    for (auto& [key, value] : record.items()) {
      if (key != "type") text += "# " + key + ": " + header_value(value) + "\n";
    }
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      if (i > 0) text += separator;
      text += kColumns[i];
    }
    return text + "\n";
  }
  if (type == "stop") {
    for (auto& [key, value] : record.items()) {
      if (key != "type") text += "# stop " + key + ": " + header_value(value) + "\n";
    }
    return text;
  }
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (i > 0) text += separator;
    auto member = record.find(kColumns[i]);
    if (member != record.end()) text += cell(cell_text(kColumns[i], *member));
  }
  return text + "\n";
}

// Influx escapes: tag values (comma, equals, space), string fields (quote,
// backslash).
std::string influx_tag(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ',' || c == '=' || c == ' ') out += '\\';
    out += c;
  }
  return out.empty() ? "-" : out;
}

std::string influx_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// `text` with every `from` made `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A string field's text, a line feed written as kInfluxLineFeed: line
// protocol has no escape for a line end in a string field; InfluxDB 1.x
// takes one inside quotes, but a reader of lines cuts the point there.
std::string influx_text_field(const std::string& text) {
  return influx_string(replaced(text, "\n", kInfluxLineFeed));
}

std::string influx_number(const json& value) {
  return value.is_number_integer() ? dump(value) + "i" : dump(value);
}

std::string nanoseconds_of(const json& record) {
  auto time = parse_utc_text(record.value("utc", ""));
  if (!time) return "";
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time->time_since_epoch()).count();
  return " " + std::to_string(ns);
}

std::string text_of(const json& value) {
  return value.is_string() ? value.get<std::string>() : value.is_null() ? "" : dump(value);
}

// The tags every point of a log carries: the meter (the start record's
// "meter", else HOST:DEVICE, so that two benches on one device name stay
// apart) and, where the start record has one, the run.
std::string common_tags(const Record& start) {
  std::string meter = start.contains("meter") ? text_of(start["meter"])
                      : start.contains("host")
                          ? text_of(start["host"]) + ":" + text_of(start["device"])
                          : text_of(start.value("device", json()));
  std::string tags = ",meter=" + influx_tag(meter);
  if (start.contains("run_id")) tags += ",run=" + influx_tag(text_of(start["run_id"]));
  return tags;
}

// ",channel=C" for a record of one channel, ",channel=all" for one of
// every channel (null): a tag is text, and a query names it; "" for a
// record without a channel.
std::string channel_tag(const Record& record) {
  auto channel = record.find("channel");
  if (channel == record.end()) return "";
  return ",channel=" + (channel->is_null() ? std::string("all") : influx_tag(text_of(*channel)));
}

// A setting of a start, stop or gap record as a field a query can select:
// numbers always as floats and lists as JSON text, so that a field keeps
// one type in every run (InfluxDB refuses a point whose field changes its
// type). nullopt for a member that is no field: null, the time, and those
// that are tags (a field of a tag's name would hide the tag from a query).
std::optional<std::string> setting_field(const std::string& name, const json& value) {
  for (const char* not_a_field : {"type", "utc", "channel", "meter", "run_id", "kind"}) {
    if (name == not_a_field) return std::nullopt;
  }
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean()) return name + "=" + (value.get<bool>() ? "true" : "false");
  if (value.is_number()) return name + "=" + dump(json(value.get<double>()));
  return name + "=" + influx_text_field(text_of(value));
}

// Events, and the start, stop and gap of a run: tagged for queries and
// annotations, with the whole record in the string field "record", from
// which the log reads back.
std::string influx_other(const Record& record, const Record& start) {
  std::string type = record.value("type", "");
  std::string line;
  std::string fields;
  if (type == "event") {
    line = "gmlog_event" + common_tags(start) + channel_tag(record) +
           ",kind=" + influx_tag(text_of(record.value("kind", json())));
    fields = "detail=" + influx_text_field(text_of(record.value("detail", json()))) + ",";
  } else {
    line = "gmlog_run" + common_tags(start) + ",kind=" + influx_tag(type);
    // A gap's channel is a tag, which has no type.
    line += channel_tag(record);
    for (auto& [name, value] : record.items()) {
      if (auto field = setting_field(name, value)) fields += *field + ",";
    }
  }
  return line + " " + fields + "record=" + influx_string(dump(record)) + nanoseconds_of(record) +
         "\n";
}

std::string influx_text(const Record& record, const Record& start) {
  std::string type = record.value("type", "");
  if (type != "reading") {
    std::string text = influx_other(record, start);
    // What `influx -import` needs ahead of the points.
    return type == "start" ? std::string(kInfluxImportHeader) + text : text;
  }
  // The unit is a tag, so that a run in G and one in mT are two series.
  const json& unit = record["unit"];
  bool unit_tag = unit.is_string() && !unit.get<std::string>().empty();
  std::string line = "gmlog" + common_tags(start) + ",channel=" + dump(record["channel"]) +
                     (unit_tag ? ",unit=" + influx_tag(unit.get<std::string>()) : "") + " ";
  bool first = true;
  for (const char* name :
       {"seq", "channel_seq", "t", "round_trip", "raw", "value", "unit", "status"}) {
    const json& value = record[name];
    if (value.is_null() || (unit_tag && std::string_view(name) == "unit")) continue;
    if (!first) line += ',';
    first = false;
    line += name;
    line += '=';
    if (!value.is_string())
      line += influx_number(value);
    else if (std::string_view(name) == "raw")
      line += influx_text_field(value.get<std::string>());
    else
      line += influx_string(value.get<std::string>());
  }
  return line + nanoseconds_of(record) + "\n";
}

}  // namespace

std::optional<LogFormat> parse_log_format(std::string_view name) {
  if (name == "csv") return LogFormat::kCsv;
  if (name == "tsv") return LogFormat::kTsv;
  if (name == "jsonl") return LogFormat::kJsonl;
  if (name == "influx") return LogFormat::kInflux;
  return std::nullopt;
}

const char* format_name(LogFormat format) {
  switch (format) {
    case LogFormat::kCsv:
      return "csv";
    case LogFormat::kTsv:
      return "tsv";
    case LogFormat::kJsonl:
      return "jsonl";
    case LogFormat::kInflux:
      return "influx";
  }
  return "csv";
}

std::optional<LogFormat> format_of_path(std::string_view path) {
  auto ends = [&](std::string_view end) { return path.ends_with(end); };
  if (ends(".csv")) return LogFormat::kCsv;
  if (ends(".tsv")) return LogFormat::kTsv;
  if (ends(".jsonl") || ends(".json")) return LogFormat::kJsonl;
  if (ends(".influx") || ends(".lp")) return LogFormat::kInflux;
  return std::nullopt;
}

std::string format_record(const Record& record, LogFormat format, const Record& start) {
  switch (format) {
    case LogFormat::kCsv:
    case LogFormat::kTsv:
      return table_text(record, format);
    case LogFormat::kJsonl:
      return dump(record) + "\n";
    case LogFormat::kInflux:
      return influx_text(record, start);
  }
  return "";
}

std::string page_padded(const std::string& text, LogFormat format, std::uint64_t offset) {
  std::uint64_t room = kPageSize - offset % kPageSize;
  if (text.size() <= room || text.size() > kPageSize) return text;
  if (format == LogFormat::kJsonl) return std::string(room, ' ') + text;
  // "#" and a line end take two bytes: one byte left is not enough.
  std::uint64_t length = room >= 2 ? room : room + kPageSize;
  return "#" + std::string(length - 2, ' ') + "\n" + text;
}

std::span<const char* const> table_columns() { return kColumns; }

}  // namespace gm::gmlog
