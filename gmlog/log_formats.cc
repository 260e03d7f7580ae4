#include "gmlog/log_formats.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>

namespace gm::gmlog {
namespace {

using json = nlohmann::ordered_json;

// The row columns of csv and tsv, and which of them hold numbers.
constexpr std::array<const char*, 16> kColumns = {
    "type",  "seq",  "channel", "channel_seq", "utc",   "t",      "round_trip", "raw",
    "value", "unit", "status",  "end_utc",     "end_t", "reason", "kind",       "detail"};

bool numeric_column(std::string_view name) {
  return name == "seq" || name == "channel_seq" || name == "t" || name == "round_trip" ||
         name == "value" || name == "end_t";
}

// The members of each row record, in their order (records.h).
const std::vector<std::string>& row_members(std::string_view type) {
  static const std::vector<std::string> kReading = {
      "seq", "channel", "channel_seq", "utc", "t", "round_trip", "raw", "value", "unit", "status"};
  static const std::vector<std::string> kGap = {"channel", "utc",   "t",
                                                "end_utc", "end_t", "reason"};
  static const std::vector<std::string> kEvent = {"channel", "utc", "t", "kind", "detail"};
  static const std::vector<std::string> kNone;
  if (type == "reading") return kReading;
  if (type == "gap") return kGap;
  if (type == "event") return kEvent;
  return kNone;
}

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

json header_value_back(const std::string& text) {
  if (json::accept(text)) return json::parse(text);
  return text;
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
    line += value.is_string() ? influx_string(value.get<std::string>()) : influx_number(value);
  }
  return line + nanoseconds_of(record) + "\n";
}

// --- reading back -----------------------------------------------------

// A filler line (filler_line()): empty, blanks, or "#" and blanks.
bool is_filler(const std::string& line) {
  std::size_t start = !line.empty() && line[0] == '#' ? 1 : 0;
  return line.find_first_not_of(' ', start) == std::string::npos;
}

struct Lines {
  std::vector<std::string> lines;
  bool cut = false;
};

Lines split_lines(std::string_view text) {
  Lines result;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      result.cut = true;
      break;
    }
    result.lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

// RFC 4180 rows; a quoted cell may hold line ends, so rows are read from
// the whole text. Returns false for a quote left open.
bool csv_rows(std::string_view text, std::vector<std::vector<std::string>>* rows,
              std::vector<std::size_t>* row_lines, bool* cut) {
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t row_line = line;
    if (text[at] == '#') {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) {
        *cut = true;
        return true;
      }
      rows->push_back({std::string(text.substr(at, end - at))});
      row_lines->push_back(row_line);
      at = end + 1;
      ++line;
      continue;
    }
    std::vector<std::string> row(1);
    bool quoted = false, ended = false;
    std::size_t i = at;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (quoted) {
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          row.back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          if (c == '\n') ++line;
          row.back() += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        row.emplace_back();
      } else if (c == '\n') {
        ended = true;
        ++line;
        break;
      } else {
        row.back() += c;
      }
    }
    if (!ended) {
      *cut = true;
      return true;
    }
    rows->push_back(std::move(row));
    row_lines->push_back(row_line);
    at = i + 1;
  }
  return true;
}

std::vector<std::string> tsv_row(const std::string& line) {
  std::vector<std::string> row(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      row.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      row.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      row.back() += c;
    }
  }
  return row;
}

bool row_record(const std::vector<std::string>& row, Record* record, std::string* error) {
  if (row.size() != kColumns.size()) {
    *error = "expected " + std::to_string(kColumns.size()) + " cells, found " +
             std::to_string(row.size());
    return false;
  }
  std::map<std::string, std::string> cells;
  for (std::size_t i = 0; i < kColumns.size(); ++i) cells[kColumns[i]] = row[i];
  const std::string& type = cells["type"];
  const std::vector<std::string>& members = row_members(type);
  if (members.empty()) {
    *error = "unknown record type \"" + type + "\"";
    return false;
  }
  *record = json::object();
  (*record)["type"] = type;
  for (const std::string& name : members) {
    const std::string& cell = cells[name];
    if (name == "channel") {
      (*record)[name] = cell == "all"        ? json("all")
                        : json::accept(cell) ? json::parse(cell)
                                             : json(cell);
    } else if (numeric_column(name)) {
      if (cell.empty()) {
        (*record)[name] = nullptr;
      } else if (json::accept(cell) && json::parse(cell).is_number()) {
        (*record)[name] = json::parse(cell);
      } else {
        *error = "\"" + name + "\" is not a number: \"" + cell + "\"";
        return false;
      }
    } else {
      (*record)[name] = cell;
    }
  }
  return true;
}

// "# key: value" lines of the start record and "# stop key: value" of the stop.
bool header_line(const std::string& line, Record* start, Record* stop) {
  if (line == "# gmlog field log") {
    *start = json::object({{"type", "start"}});
    return true;
  }
  bool is_stop = line.rfind("# stop ", 0) == 0;
  std::string body = line.substr(is_stop ? 7 : 2);
  std::size_t colon = body.find(": ");
  if (colon == std::string::npos) return false;
  Record& target = is_stop ? *stop : *start;
  if (target.is_null()) target = json::object({{"type", is_stop ? "stop" : "start"}});
  target[body.substr(0, colon)] = header_value_back(body.substr(colon + 2));
  return true;
}

// What the readers of a log rely on in each record it knows: the members
// and their kinds. "" when the record has them, else what is wrong.
std::string record_problem(const json& r) {
  const std::string& type = r["type"].get_ref<const std::string&>();
  auto text = [&](const char* key) { return r.contains(key) && r[key].is_string(); };
  auto count = [&](const char* key) { return r.contains(key) && r[key].is_number_unsigned(); };
  auto number = [&](const char* key) { return r.contains(key) && r[key].is_number(); };
  auto channel = [&] {
    return r.contains("channel") && (r["channel"].is_number_integer() || r["channel"] == "all");
  };
  if (type == "reading") {
    bool ok = count("seq") && r.contains("channel") && r["channel"].is_number_integer() &&
              count("channel_seq") && text("utc") && number("t") && number("round_trip") &&
              text("raw") && r.contains("value") &&
              (r["value"].is_number() || r["value"].is_null()) && text("unit") && text("status");
    return ok ? "" : "a reading without its members (seq, channel, utc, value, ...)";
  }
  if (type == "gap" || type == "event") {
    bool ok = channel() && text("utc") && number("t") &&
              (type == "gap" ? text("end_utc") && number("end_t") && text("reason")
                             : text("kind") && text("detail"));
    return ok ? "" : "a " + type + " without its members";
  }
  if (type == "start") {
    bool ok = (!r.contains("unit") || text("unit")) && (!r.contains("device") || text("device"));
    if (r.contains("limits")) {
      ok = ok && r["limits"].is_array();
      for (const json& l : ok ? r["limits"] : json::array()) {
        ok = ok && l.is_object() && l.contains("channel") && l.contains("low") &&
             l.contains("high") && l["low"].is_number() && l["high"].is_number();
      }
    }
    return ok ? "" : "a start record whose unit, device or limits are not what they must be";
  }
  return "";
}

ParsedLog parse_table(std::string_view text, LogFormat format) {
  ParsedLog log;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> row_lines;
  if (format == LogFormat::kCsv) {
    csv_rows(text, &rows, &row_lines, &log.cut_last_line);
  } else {
    Lines lines = split_lines(text);
    log.cut_last_line = lines.cut;
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
      const std::string& line = lines.lines[i];
      rows.push_back(line.starts_with("#") ? std::vector<std::string>{line} : tsv_row(line));
      row_lines.push_back(i + 1);
    }
  }
  Record start, stop;
  bool header_seen = false;
  auto flush_start = [&] {
    if (!start.is_null()) log.records.push_back(std::move(start));
    start = Record();
  };
  auto flush_stop = [&] {
    if (!stop.is_null()) log.records.push_back(std::move(stop));
    stop = Record();
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    std::string where = "line " + std::to_string(row_lines[i]) + ": ";
    if (row.size() == 1 && is_filler(row[0])) continue;
    if (row.size() == 1 && row[0].starts_with("#")) {
      bool is_stop = row[0].starts_with("# stop ");
      if (!is_stop) flush_stop();
      if (!header_line(row[0], &start, &stop)) {
        log.error = where + "a \"#\" line that is not \"# key: value\"";
        return log;
      }
      continue;
    }
    flush_start();
    flush_stop();
    if (row.size() > 0 && row[0] == "type") {
      header_seen = true;
      continue;
    }
    if (!header_seen) {
      log.error = where + "a record before the header row";
      return log;
    }
    Record record;
    std::string error;
    if (!row_record(row, &record, &error)) {
      log.error = where + error;
      return log;
    }
    if (std::string problem = record_problem(record); !problem.empty()) {
      log.error = where + problem;
      return log;
    }
    log.records.push_back(std::move(record));
  }
  flush_start();
  flush_stop();
  return log;
}

ParsedLog parse_jsonl(std::string_view text) {
  ParsedLog log;
  Lines lines = split_lines(text);
  log.cut_last_line = lines.cut;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    if (is_filler(lines.lines[i])) continue;
    if (!json::accept(lines.lines[i])) {
      log.error = "line " + std::to_string(i + 1) + ": not a JSON object";
      return log;
    }
    json record = json::parse(lines.lines[i]);
    if (!record.is_object() || !record.contains("type") || !record["type"].is_string()) {
      log.error = "line " + std::to_string(i + 1) + ": a record without a type";
      return log;
    }
    if (std::string problem = record_problem(record); !problem.empty()) {
      log.error = "line " + std::to_string(i + 1) + ": " + problem;
      return log;
    }
    log.records.push_back(std::move(record));
  }
  return log;
}

// One line of line protocol: measurement, tags, fields, time.
struct InfluxLine {
  std::string measurement;
  std::map<std::string, std::string> tags;
  std::vector<std::pair<std::string, json>> fields;
  std::string time;
};

bool parse_influx_line(const std::string& line, InfluxLine* out) {
  std::size_t i = 0;
  auto read_until = [&](const char* stops) {
    std::string text;
    while (i < line.size() && std::string_view(stops).find(line[i]) == std::string_view::npos) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      text += line[i++];
    }
    return text;
  };
  out->measurement = read_until(", ");
  while (i < line.size() && line[i] == ',') {
    ++i;
    std::string key = read_until("=");
    if (i >= line.size()) return false;
    ++i;
    out->tags[key] = read_until(", ");
  }
  if (i >= line.size() || line[i] != ' ') return false;
  ++i;
  while (i < line.size()) {
    std::string key = read_until("=");
    if (i >= line.size()) return false;
    ++i;
    if (i < line.size() && line[i] == '"') {
      ++i;
      std::string text;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        text += line[i++];
      }
      if (i >= line.size()) return false;
      ++i;
      out->fields.emplace_back(key, text);
    } else {
      std::string number = read_until(", ");
      bool integer = !number.empty() && number.back() == 'i';
      if (integer) number.pop_back();
      if (!json::accept(number)) return false;
      json value = json::parse(number);
      if (!value.is_number()) return false;
      if (!integer && value.is_number_integer()) value = value.get<double>();
      out->fields.emplace_back(key, value);
    }
    if (i < line.size() && line[i] == ',') {
      ++i;
      continue;
    }
    if (i < line.size() && line[i] == ' ') {
      ++i;
      out->time = line.substr(i);
      return true;
    }
  }
  return true;
}

// The UTC text of a line protocol time; nullopt for one that is not a
// whole number of nanoseconds (a 64-bit count: the years 1677 to 2262).
std::optional<std::string> utc_of_nanoseconds(const std::string& text) {
  long long ns = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ns);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return utc_text(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(ns))));
}

ParsedLog parse_influx(std::string_view text) {
  ParsedLog log;
  Lines lines = split_lines(text);
  log.cut_last_line = lines.cut;
  for (std::size_t n = 0; n < lines.lines.size(); ++n) {
    std::string where = "line " + std::to_string(n + 1) + ": ";
    if (is_filler(lines.lines[n])) continue;
    InfluxLine line;
    if (!parse_influx_line(lines.lines[n], &line)) {
      log.error = where + "not InfluxDB line protocol";
      return log;
    }
    if (line.measurement != "gmlog") {
      if (line.fields.size() != 1 || line.fields[0].first != "record" ||
          !line.fields[0].second.is_string() ||
          !json::accept(line.fields[0].second.get<std::string>())) {
        log.error = where + "a \"" + line.measurement + "\" line without its record";
        return log;
      }
      json record = json::parse(line.fields[0].second.get<std::string>());
      if (!record.is_object() || !record.contains("type") || !record["type"].is_string() ||
          !record_problem(record).empty()) {
        log.error = where + "a \"" + line.measurement + "\" line whose record is not one";
        return log;
      }
      log.records.push_back(std::move(record));
      continue;
    }
    std::map<std::string, json> fields(line.fields.begin(), line.fields.end());
    Record record = json::object({{"type", "reading"}});
    for (const std::string& name : row_members("reading")) {
      if (name == "channel") {
        const std::string& channel = line.tags["channel"];
        record[name] = json::accept(channel) ? json::parse(channel) : json(channel);
      } else if (name == "utc") {
        std::optional<std::string> utc = utc_of_nanoseconds(line.time);
        if (!utc) {
          log.error = where + "a reading without its time";
          return log;
        }
        record[name] = *utc;
      } else {
        auto field = fields.find(name);
        record[name] = field == fields.end() ? json(nullptr) : field->second;
      }
    }
    if (std::string problem = record_problem(record); !problem.empty()) {
      log.error = where + problem;
      return log;
    }
    log.records.push_back(std::move(record));
  }
  return log;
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

ParsedLog parse_log(std::string_view text, LogFormat format) {
  switch (format) {
    case LogFormat::kCsv:
    case LogFormat::kTsv:
      return parse_table(text, format);
    case LogFormat::kJsonl:
      return parse_jsonl(text);
    case LogFormat::kInflux:
      return parse_influx(text);
  }
  return {};
}

std::string filler_line(LogFormat format, std::size_t length) {
  if (length <= 1) return "\n";
  if (format == LogFormat::kJsonl) return std::string(length - 1, ' ') + "\n";
  return "#" + std::string(length - 2, ' ') + "\n";
}

LogFormat sniff_format(std::string_view text) {
  if (text.starts_with("{")) return LogFormat::kJsonl;
  if (text.starts_with("gmlog")) return LogFormat::kInflux;
  std::size_t header = text.find("\ntype");
  if (header != std::string_view::npos && header + 5 < text.size() && text[header + 5] == '\t')
    return LogFormat::kTsv;
  return LogFormat::kCsv;
}

}  // namespace gm::gmlog
