#include "gmlog/log_formats.h"

#include <array>
#include <chrono>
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

std::string cell_text(const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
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
    if (member != record.end()) text += cell(cell_text(*member));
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

std::string influx_number(const json& value) {
  return value.is_number_integer() ? dump(value) + "i" : dump(value);
}

std::string nanoseconds_of(const json& record) {
  auto time = parse_utc_text(record.value("utc", ""));
  if (!time) return "";
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time->time_since_epoch()).count();
  return " " + std::to_string(ns);
}

std::string influx_text(const Record& record, const Record& start) {
  std::string type = record.value("type", "");
  if (type != "reading") {
    return "gmlog_" + type + " record=" + influx_string(dump(record)) + nanoseconds_of(record) +
           "\n";
  }
  std::string line = "gmlog,meter=" + influx_tag(start.value("device", "")) +
                     ",channel=" + dump(record["channel"]) + " ";
  bool first = true;
  for (const char* name :
       {"seq", "channel_seq", "t", "round_trip", "raw", "value", "unit", "status"}) {
    const json& value = record[name];
    if (value.is_null()) continue;
    if (!first) line += ',';
    first = false;
    line += name;
    line += '=';
    // Line protocol has no escape for a line end in a string field:
    // InfluxDB 1.x takes one inside quotes, but a reader of lines cuts the
    // point there.
    std::string text = value.is_string() ? value.get<std::string>() : "";
    if (std::string_view(name) == "raw") text = replaced(text, "\n", kInfluxLineFeed);
    line += value.is_string() ? influx_string(text) : influx_number(value);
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
