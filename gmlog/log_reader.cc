#include "gmlog/log_reader.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace gm::gmlog {
namespace {

using json = nlohmann::ordered_json;

const char kNotALog[] = "not a gmlog log: it does not begin with a start record";

// A problem found while reading, and its line.
struct Problem {
  std::string what;
  std::size_t line = 0;
};

ParsedLog failed(const Problem& problem) {
  ParsedLog log;
  log.error = problem.what;
  log.error_line = problem.line;
  return log;
}

// `text` for a message: printable ASCII as it is, any other byte as \xNN,
// so that a damaged cell cannot garble the terminal it is shown on.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
      out += escaped;
    }
  }
  return out;
}

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string_view without_cr(std::string_view line) {
  return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

// Padding (page_padded()): "#" and blanks in csv, tsv and influx; in a
// log of version 1 also lines of blanks (jsonl) or empty lines.
bool is_filler(std::string_view line, LogFormat format) {
  if (format == LogFormat::kJsonl) return line.find_first_not_of(" \t") == std::string_view::npos;
  if (line.empty()) return true;
  return line[0] == '#' && line.find_first_not_of(" \t", 1) == std::string_view::npos;
}

// `text` as JSON, the first key given twice in one object (at any depth)
// in `duplicate`; a discarded value when it is not JSON. The parser keeps
// only the last of two keys, so they are caught while it reads.
json parse_json(std::string_view text, std::string* duplicate) {
  std::vector<std::set<std::string>> open;
  json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open.emplace_back();
    } else if (event == json::parse_event_t::object_end && !open.empty()) {
      open.pop_back();
    } else if (event == json::parse_event_t::key && !open.empty()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      if (!open.back().insert(key).second && duplicate->empty()) *duplicate = key;
    }
    return true;
  };
  return json::parse(text.begin(), text.end(), check, false);
}

std::string given_twice(const std::string& key) {
  return "\"" + shown(key) + "\" given twice in one record";
}

// A utc member as utc_text() writes it ("2027-01-02T13:04:05.123456Z"): a
// day that exists, no second 60, and a year that a line protocol time (a
// 64-bit count of nanoseconds) can carry, 1678 to 2261.
bool calendar_time(const json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  static const char kForm[] = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  if (text.size() != sizeof kForm - 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return false;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    int n = 0;
    for (std::size_t i = at; i < at + length; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (year < 1678 || year > 2261 || month < 1 || month > 12) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day >= 1 && day <= days && number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) < 60;
}

bool known_status(const std::string& status) {
  for (const char* known : {"ok", "overload", "no_probe", "failed"}) {
    if (status == known) return true;
  }
  return false;
}

// What is wrong with the members of a record of a known `type`; "" when
// nothing is.
std::string member_problem(const json& r, const std::string& type) {
  auto text = [&](const char* key) { return r.contains(key) && r[key].is_string(); };
  auto count = [&](const char* key) { return r.contains(key) && r[key].is_number_unsigned(); };
  auto number = [&](const char* key) { return r.contains(key) && r[key].is_number(); };
  auto channel = [&] {
    return r.contains("channel") &&
           (r["channel"].is_number_integer() || r["channel"].is_null() || r["channel"] == "all");
  };
  auto bad_time = [&](const char* key) -> std::string {
    if (!r.contains(key) || calendar_time(r[key])) return "";
    return std::string(key) + " " + shown(dump(r[key])) +
           " is not a UTC time (YYYY-MM-DDThh:mm:ss.uuuuuuZ)";
  };
  auto bad_channel = [&](const char* allowed) -> std::string {
    if (!r["channel"].is_number_integer()) return "";
    auto c = r["channel"].get<std::int64_t>();
    if (c >= 1 && c <= 3) return "";
    return "channel " + std::to_string(c) + " is not " + allowed;
  };
  if (type == "reading") {
    bool ok = count("seq") && r.contains("channel") && r["channel"].is_number_integer() &&
              count("channel_seq") && text("utc") && number("t") && number("round_trip") &&
              text("raw") && r.contains("value") &&
              (r["value"].is_number() || r["value"].is_null()) && text("unit") && text("status");
    if (!ok) return "a reading without its members (seq, channel, utc, value, ...)";
    if (std::string bad = bad_channel("1, 2 or 3"); !bad.empty()) return bad;
    const std::string& status = r["status"].get_ref<const std::string&>();
    if (!known_status(status))
      return "status \"" + shown(status) + "\" is not ok, overload, no_probe or failed";
    if (status == "ok" && r["value"].is_null()) return "an \"ok\" reading without a value";
    if (status != "ok" && r["value"].is_number())
      return "a \"" + status + "\" reading with a value";
    return bad_time("utc");
  }
  if (type == "gap" || type == "event") {
    // seq and channel_seq since version 4.
    auto optional_count = [&](const char* key) { return !r.contains(key) || count(key); };
    bool ok = channel() && optional_count("seq") && optional_count("channel_seq") && text("utc") &&
              number("t") &&
              (type == "gap" ? text("end_utc") && number("end_t") && text("reason")
                             : text("kind") && text("detail"));
    if (!ok) return "a " + type + " without its members";
    if (std::string bad = bad_channel("1, 2, 3 or empty"); !bad.empty()) return bad;
    if (std::string bad = bad_time("utc"); !bad.empty()) return bad;
    return bad_time("end_utc");
  }
  if (type == "start") {
    if (r.contains("format_version") &&
        (!r["format_version"].is_number_unsigned() || r["format_version"] < 1)) {
      return "a start record whose format_version is not a version";
    }
    if (r.contains("format_version") && r["format_version"] > kLogFormatVersion) {
      return "a log of format version " + r["format_version"].dump() +
             ", newer than this gmlog reads (" + std::to_string(kLogFormatVersion) +
             "); read it with a newer gmlog";
    }
    bool ok = (!r.contains("unit") || text("unit")) && (!r.contains("device") || text("device"));
    if (r.contains("limits")) {
      ok = ok && r["limits"].is_array();
      for (const json& l : ok ? r["limits"] : json::array()) {
        ok = ok && l.is_object() && l.contains("channel") && l.contains("low") &&
             l.contains("high") && l["low"].is_number() && l["high"].is_number();
      }
    }
    if (!ok) return "a start record whose unit, device or limits are not what they must be";
  }
  return bad_time("utc");
}

// The records of one log in their order: one start record, first; the
// members of each; no reading given twice; after a stop record, a resume
// event or nothing.
class RecordChecker {
 public:
  // What is wrong with `r`, read at `line`, after the records before it;
  // "" when nothing is.
  std::string problem(const json& r, std::size_t line) {
    if (!r.is_object() || !r.contains("type") || !r["type"].is_string())
      return "a record without a type";
    const std::string& type = r["type"].get_ref<const std::string&>();
    if (type != "start" && type != "reading" && type != "gap" && type != "event" && type != "stop")
      return "unknown record type \"" + shown(type) + "\"";
    if (start_line_ == 0 && type != "start") return kNotALog;
    if (type == "start" && start_line_ != 0)
      return "a second start record (the first is at line " + std::to_string(start_line_) + ")";
    if (std::string bad = member_problem(r, type); !bad.empty()) return bad;
    // Only --append writes after a stop record, and it begins with a resume.
    if (stop_line_ != 0 && !(type == "event" && r["kind"] == "resume")) {
      return "a record after the stop record at line " + std::to_string(stop_line_) +
             " that is not a resume event";
    }
    stop_line_ = type == "stop" ? line : 0;
    if (type == "start") start_line_ = line;
    if (type != "reading") return "";
    auto seq = r["seq"].get<std::uint64_t>();
    auto [first, added] = seq_lines_.emplace(seq, line);
    if (!added) {
      return "a reading with seq " + std::to_string(seq) + " again (the first is at line " +
             std::to_string(first->second) + ")";
    }
    return "";
  }
  bool started() const { return start_line_ != 0; }
  std::size_t start_line() const { return start_line_; }

 private:
  std::size_t start_line_ = 0;
  std::size_t stop_line_ = 0;  // of a stop record that no resume has followed yet
  std::unordered_map<std::uint64_t, std::size_t> seq_lines_;
};

// The whole lines of a text (CR LF or LF, without the line end) and where
// the tail after the last line end begins.
struct Lines {
  std::vector<std::string_view> lines;
  std::size_t whole_length = 0;
};

Lines split_lines(std::string_view text) {
  Lines result;
  for (std::size_t at = 0;;) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      result.whole_length = at;
      return result;
    }
    result.lines.push_back(without_cr(text.substr(at, end - at)));
    at = end + 1;
  }
}

// Records the tail after `whole_length` bytes, on line `line`.
void note_tail(std::string_view text, std::size_t whole_length, std::size_t line, ParsedLog* log) {
  log->whole_length = whole_length;
  if (whole_length == text.size()) return;
  std::string_view tail = text.substr(whole_length);
  log->cut_last_line = true;
  log->tail_line = line;
  log->tail_bytes = tail.size();
  log->tail_is_nul = tail.find_first_not_of('\0') == std::string_view::npos;
}

// One row of csv or tsv: its cells, or a "#" line whole.
struct Row {
  std::vector<std::string> cells;
  std::size_t line = 0;
  bool comment = false;  // a "#" line, in cells[0]
  bool empty = false;    // an empty line
};

struct Rows {
  std::vector<Row> rows;
  std::size_t whole_length = 0;
  std::size_t tail_line = 0;
  Problem problem;  // what is empty when the rows read
};

// Whether an open quote from `quote` to the end swallowed whole lines that
// are rows of the log: a quote left open, not a last row cut short.
bool swallows_rows(std::string_view quote) {
  std::size_t at = quote.find('\n');
  while (at != std::string_view::npos) {
    std::size_t end = quote.find('\n', at + 1);
    if (end == std::string_view::npos) return false;
    std::string_view line = quote.substr(at + 1, end - at - 1);
    for (const char* head : {"reading,", "gap,", "event,", "type,", "# "}) {
      if (line.starts_with(head)) return true;
    }
    at = end;
  }
  return false;
}

// RFC 4180 rows: a quoted cell may hold line ends, so rows are read from
// the whole text. A quote opens only at the start of a cell and is
// followed, once closed, by a comma or the line end.
Rows csv_rows(std::string_view text) {
  Rows result;
  std::size_t line = 1, at = 0;
  while (at < text.size()) {
    std::size_t row_line = line;
    if (text[at] == '#' || text[at] == '\n' || text.substr(at).starts_with("\r\n")) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) break;
      std::string_view whole = without_cr(text.substr(at, end - at));
      result.rows.push_back({{std::string(whole)}, row_line, !whole.empty(), whole.empty()});
      at = end + 1;
      ++line;
      continue;
    }
    Row row{{std::string()}, row_line};
    bool quoted = false, was_quoted = false, ended = false;
    std::size_t quote_at = 0, quote_line = 0, i = at;
    auto fail = [&](const char* what) {
      result.problem = {what, line};
      return result;
    };
    for (; i < text.size() && !ended; ++i) {
      char c = text[i];
      if (quoted) {
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          row.cells.back() += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          if (c == '\n') ++line;
          row.cells.back() += c;
        }
        continue;
      }
      bool row_end = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      if (c == '\r' && i + 1 == text.size()) break;  // cut between CR and LF
      if (was_quoted && c != ',' && !row_end) return fail("text after the closing quote of a cell");
      if (c == '"') {
        if (!row.cells.back().empty()) return fail("a quote inside a cell that is not quoted");
        quoted = was_quoted = true;
        quote_at = i;
        quote_line = line;
      } else if (c == ',') {
        row.cells.emplace_back();
        was_quoted = false;
      } else if (row_end) {
        if (c == '\r') ++i;
        ended = true;
      } else if (c == '\r') {
        return fail("a CR outside quotes that does not end the line");
      } else {
        row.cells.back() += c;
      }
    }
    if (!ended) {
      if (quoted && swallows_rows(text.substr(quote_at))) {
        result.problem = {"a quote that is never closed", quote_line};
        return result;
      }
      line = row_line;
      break;
    }
    result.rows.push_back(std::move(row));
    ++line;
    at = i;
  }
  result.whole_length = at;
  result.tail_line = line;
  return result;
}

Rows tsv_rows(std::string_view text) {
  Rows result;
  Lines lines = split_lines(text);
  result.whole_length = lines.whole_length;
  result.tail_line = lines.lines.size() + 1;
  for (std::size_t n = 0; n < lines.lines.size(); ++n) {
    std::string_view line = lines.lines[n];
    Row row{{std::string()}, n + 1, line.starts_with('#'), line.empty()};
    if (row.comment || row.empty) {
      row.cells[0] = line;
      result.rows.push_back(std::move(row));
      continue;
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\t') {
        row.cells.emplace_back();
      } else if (c == '\r') {
        result.problem = {"a CR inside a line (a tsv cell writes it as \\r)", n + 1};
        return result;
      } else if (c == '\\' && i + 1 < line.size()) {
        char e = line[++i];
        row.cells.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      } else {
        row.cells.back() += c;
      }
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

bool numeric_column(std::string_view name) {
  return name == "seq" || name == "channel_seq" || name == "t" || name == "round_trip" ||
         name == "value" || name == "end_t";
}

// The members of each row record, in their order (records.h).
const std::vector<std::string>& row_members(std::string_view type) {
  static const std::vector<std::string> kReading = {
      "seq", "channel", "channel_seq", "utc", "t", "round_trip", "raw", "value", "unit", "status"};
  static const std::vector<std::string> kGap = {"seq", "channel", "channel_seq", "utc",
                                                "t",   "end_utc", "end_t",       "reason"};
  static const std::vector<std::string> kEvent = {"seq", "channel", "channel_seq", "utc",
                                                  "t",   "kind",    "detail"};
  static const std::vector<std::string> kNone;
  if (type == "reading") return kReading;
  if (type == "gap") return kGap;
  if (type == "event") return kEvent;
  return kNone;
}

// A cell as the JSON it holds, or as text when it is no JSON.
json cell_value(const std::string& text, std::string* duplicate) {
  json value = parse_json(text, duplicate);
  return value.is_discarded() ? json(text) : value;
}

// The columns every log has had; a later writer adds columns only after
// them, so an older log's header row is a shorter start of table_columns().
constexpr std::size_t kFirstColumns = 16;

// Whether `row` is a header row of some version of the writer.
bool known_header(const std::vector<std::string>& row) {
  std::span<const char* const> columns = table_columns();
  return row.size() >= kFirstColumns && row.size() <= columns.size() &&
         std::equal(row.begin(), row.end(), columns.begin());
}

// A row under a header row of `width` columns; a member whose column the
// header does not have is left out.
bool row_record(const std::vector<std::string>& row, std::size_t width, Record* record,
                std::string* error) {
  std::span<const char* const> columns = table_columns();
  if (row.size() != width) {
    *error = "expected " + std::to_string(width) + " cells, found " + std::to_string(row.size());
    return false;
  }
  std::map<std::string, std::string> cells;
  for (std::size_t i = 0; i < width; ++i) cells[columns[i]] = row[i];
  const std::string& type = cells["type"];
  const std::vector<std::string>& members = row_members(type);
  if (members.empty()) {
    *error = "unknown record type \"" + shown(type) + "\"";
    return false;
  }
  *record = json::object();
  (*record)["type"] = type;
  for (const std::string& name : members) {
    if (!cells.contains(name)) continue;
    const std::string& cell = cells[name];
    std::string duplicate;
    if (name == "channel") {
      // Empty for every channel; "all" in logs of version 3 and older.
      (*record)[name] = cell.empty()    ? json(nullptr)
                        : cell == "all" ? json("all")
                                        : cell_value(cell, &duplicate);
    } else if (numeric_column(name)) {
      json number = parse_json(cell, &duplicate);
      if (cell.empty() && type != "reading" && (name == "seq" || name == "channel_seq")) {
        // A gap or event of a log of version 3 or older: no such member.
      } else if (cell.empty()) {
        (*record)[name] = nullptr;
      } else if (number.is_number()) {
        (*record)[name] = number;
      } else {
        *error = "\"" + name + "\" is not a number: \"" + shown(cell) + "\"";
        return false;
      }
    } else {
      (*record)[name] = cell;
    }
  }
  return true;
}

// The start and stop records of csv and tsv, built from their "#" lines
// ("# key: value", "# stop key: value").
class HeaderRecord {
 public:
  bool open() const { return line_ != 0; }
  std::size_t line() const { return line_; }
  void begin(const char* type, std::size_t line) {
    record_ = json::object({{"type", type}});
    line_ = line;
  }
  // Adds "key: value"; what is wrong, or "".
  std::string add(std::string_view body) {
    std::size_t colon = body.find(": ");
    if (colon == std::string_view::npos) return "a \"#\" line that is not \"# key: value\"";
    std::string key(body.substr(0, colon));
    if (record_.contains(key)) return given_twice(key);
    std::string duplicate;
    record_[key] = cell_value(std::string(body.substr(colon + 2)), &duplicate);
    return duplicate.empty() ? "" : given_twice(duplicate);
  }
  Record take() {
    line_ = 0;
    return std::move(record_);
  }

 private:
  Record record_;
  std::size_t line_ = 0;
};

ParsedLog parse_table(std::string_view text, LogFormat format) {
  Rows rows = format == LogFormat::kCsv ? csv_rows(text) : tsv_rows(text);
  if (!rows.problem.what.empty()) return failed(rows.problem);
  ParsedLog log;
  note_tail(text, rows.whole_length, rows.tail_line, &log);
  RecordChecker checker;
  HeaderRecord start, stop;
  std::size_t width = 0;  // of the header row, once read
  auto keep = [&](Record record, std::size_t line) {
    std::string bad = checker.problem(record, line);
    if (bad.empty()) log.records.push_back(std::move(record));
    return Problem{bad, line};
  };
  // The record of a HeaderRecord, its line taken before the record.
  auto keep_header = [&](HeaderRecord& header) {
    std::size_t line = header.line();
    return keep(header.take(), line);
  };
  auto next = [&](const Row& row) -> Problem {
    if ((row.comment || row.empty) && is_filler(row.cells[0], format)) return {};
    if (stop.open() && !(row.comment && row.cells[0].starts_with("# stop "))) {
      Problem kept = keep_header(stop);
      if (!kept.what.empty()) return kept;
    }
    if (!checker.started() && !start.open() && row.cells[0] != "# gmlog field log")
      return {kNotALog, row.line};
    if (row.comment) {
      const std::string& line = row.cells[0];
      if (line == "# gmlog field log") {
        if (checker.started() || start.open()) {
          std::size_t first = start.open() ? start.line() : checker.start_line();
          return {"a second start record (the first is at line " + std::to_string(first) + ")",
                  row.line};
        }
        start.begin("start", row.line);
        return {};
      }
      bool is_stop = line.starts_with("# stop ");
      if (is_stop && start.open()) return {"a record before the header row", row.line};
      if (!is_stop && !start.open())
        return {"a \"# key: value\" line outside the start record", row.line};
      if (is_stop && !stop.open()) stop.begin("stop", row.line);
      std::string bad =
          (is_stop ? stop : start).add(std::string_view(line).substr(is_stop ? 7 : 2));
      return {bad, row.line};
    }
    if (row.cells[0] == "type") {
      if (!start.open()) return {"a header row that does not follow the start record", row.line};
      if (!known_header(row.cells))
        return {"a header row with other columns than gmlog writes", row.line};
      width = row.cells.size();
      return keep_header(start);
    }
    if (start.open() || width == 0) return {"a record before the header row", row.line};
    Record record;
    std::string error;
    if (!row_record(row.cells, width, &record, &error)) return {error, row.line};
    return keep(std::move(record), row.line);
  };
  for (const Row& row : rows.rows) {
    if (Problem problem = next(row); !problem.what.empty()) return failed(problem);
  }
  if (start.open()) return failed({"a start record without the header row after it", start.line()});
  if (stop.open()) {
    if (Problem kept = keep_header(stop); !kept.what.empty()) return failed(kept);
  }
  return log;
}

ParsedLog parse_jsonl(std::string_view text) {
  ParsedLog log;
  Lines lines = split_lines(text);
  note_tail(text, lines.whole_length, lines.lines.size() + 1, &log);
  RecordChecker checker;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    std::size_t line = i + 1;
    if (is_filler(lines.lines[i], LogFormat::kJsonl)) continue;
    std::string duplicate;
    json record = parse_json(lines.lines[i], &duplicate);
    if (record.is_discarded()) return failed({"not a JSON object", line});
    if (!duplicate.empty()) return failed({given_twice(duplicate), line});
    if (std::string bad = checker.problem(record, line); !bad.empty()) return failed({bad, line});
    log.records.push_back(std::move(record));
  }
  return log;
}

// A line `influx -import` reads ahead of the points (kInfluxImportHeader),
// with whatever database a lab has written in it.
bool is_import_header(std::string_view line) {
  line = without_cr(line);
  return line == "# DML" || line == "# DDL" || line.starts_with("# CONTEXT-DATABASE:") ||
         line.starts_with("# CONTEXT-RETENTION-POLICY:");
}

// One line of line protocol: measurement, tags, fields, time.
struct InfluxLine {
  std::string measurement;
  std::map<std::string, std::string> tags;
  std::map<std::string, json> fields;
  std::string time;
  std::string duplicate;  // a tag or field key given twice
};

bool parse_influx_line(std::string_view line, InfluxLine* out) {
  std::size_t i = 0;
  auto read_until = [&](const char* stops) {
    std::string text;
    while (i < line.size() && std::string_view(stops).find(line[i]) == std::string_view::npos) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      text += line[i++];
    }
    return text;
  };
  auto note = [&](bool added, const std::string& key) {
    if (!added && out->duplicate.empty()) out->duplicate = key;
  };
  out->measurement = read_until(", ");
  while (i < line.size() && line[i] == ',') {
    ++i;
    std::string key = read_until("=");
    if (i >= line.size()) return false;
    ++i;
    note(out->tags.emplace(key, read_until(", ")).second, key);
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
      note(out->fields.emplace(key, text).second, key);
    } else {
      std::string number = read_until(", ");
      bool integer = !number.empty() && number.back() == 'i';
      if (integer) number.pop_back();
      if (!json::accept(number)) return false;
      json value = json::parse(number);
      if (!value.is_number()) return false;
      if (!integer && value.is_number_integer()) value = value.get<double>();
      note(out->fields.emplace(key, value).second, key);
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

// The record of a line that is not a reading: the JSON of its "record"
// field, of the type its measurement names.
Problem influx_other_record(const InfluxLine& line, Record* record) {
  std::string where = "a \"" + shown(line.measurement) + "\" line ";
  auto field = line.fields.find("record");
  if (field == line.fields.end() || !field->second.is_string())
    return {where + "without its record"};
  std::string duplicate;
  *record = parse_json(field->second.get_ref<const std::string&>(), &duplicate);
  if (record->is_discarded()) return {where + "without its record"};
  if (!duplicate.empty()) return {given_twice(duplicate)};
  if (!record->is_object() || !record->contains("type") || !(*record)["type"].is_string())
    return {where + "whose record is not one"};
  const std::string& type = (*record)["type"].get_ref<const std::string&>();
  // gmlog_run holds a run's start, stop and gaps, its tag kind naming
  // which; older logs name the type in the measurement ("gmlog_stop").
  auto kind = line.tags.find("kind");
  bool run_record = line.measurement == "gmlog_run" &&
                    (type == "start" || type == "stop" || type == "gap") &&
                    kind != line.tags.end() && kind->second == type;
  if (!run_record && "gmlog_" + type != line.measurement)
    return {where + "whose record is not one"};
  return {};
}

// A reading's raw text from the influx form, its line feeds written as
// kInfluxLineFeed given back.
std::string with_line_feeds(std::string text) {
  for (std::size_t at = 0; (at = text.find(kInfluxLineFeed, at)) != std::string::npos; ++at)
    text.replace(at, kInfluxLineFeed.size(), "\n");
  return text;
}

Problem influx_reading(InfluxLine& line, Record* record) {
  *record = json::object({{"type", "reading"}});
  for (const std::string& name : row_members("reading")) {
    if (name == "channel") {
      std::string duplicate;
      (*record)[name] = cell_value(line.tags["channel"], &duplicate);
    } else if (name == "utc") {
      std::optional<std::string> utc = utc_of_nanoseconds(line.time);
      if (!utc) return {"a reading without its time"};
      (*record)[name] = *utc;
    } else if (name == "unit" && line.tags.contains("unit")) {
      // A tag since version 3, so that runs in G and in mT are two series.
      if (line.fields.contains("unit")) return {given_twice("unit")};
      (*record)[name] = line.tags["unit"];
    } else {
      auto field = line.fields.find(name);
      (*record)[name] = field == line.fields.end() ? json(nullptr) : field->second;
      if (name == "raw" && (*record)[name].is_string())
        (*record)[name] = with_line_feeds((*record)[name].get<std::string>());
    }
  }
  return {};
}

ParsedLog parse_influx(std::string_view text) {
  ParsedLog log;
  Lines lines = split_lines(text);
  note_tail(text, lines.whole_length, lines.lines.size() + 1, &log);
  RecordChecker checker;
  for (std::size_t n = 0; n < lines.lines.size(); ++n) {
    std::size_t number = n + 1;
    if (is_filler(lines.lines[n], LogFormat::kInflux) || is_import_header(lines.lines[n])) continue;
    InfluxLine line;
    if (!parse_influx_line(lines.lines[n], &line))
      return failed({"not InfluxDB line protocol", number});
    if (!line.duplicate.empty()) return failed({given_twice(line.duplicate), number});
    Record record;
    Problem problem = line.measurement == "gmlog" ? influx_reading(line, &record)
                                                  : influx_other_record(line, &record);
    if (!problem.what.empty()) return failed({problem.what, number});
    if (std::string bad = checker.problem(record, number); !bad.empty())
      return failed({bad, number});
    log.records.push_back(std::move(record));
  }
  return log;
}

}  // namespace

ParsedLog parse_log(std::string_view text, LogFormat format) {
  if (text.empty()) return failed({"an empty file, not a gmlog log", 1});
  ParsedLog log;
  switch (format) {
    case LogFormat::kCsv:
    case LogFormat::kTsv:
      log = parse_table(text, format);
      break;
    case LogFormat::kJsonl:
      log = parse_jsonl(text);
      break;
    case LogFormat::kInflux:
      log = parse_influx(text);
      break;
  }
  // Nothing but filler and a tail (NUL bytes, a line without its end).
  if (log.error.empty() && log.records.empty()) return failed({kNotALog, 1});
  return log;
}

std::string tail_warning(const ParsedLog& log, bool cut_away) {
  if (!log.cut_last_line) return "";
  std::string where = std::to_string(log.tail_line) + ": ";
  if (log.tail_is_nul) {
    return where + std::to_string(log.tail_bytes) +
           " NUL bytes after the last whole line, as a power cut leaves; " +
           (cut_away ? "they are cut away" : "they are left out");
  }
  return where + "the last line was cut short, as by a kill; " +
         (cut_away ? "it is cut away" : "it is left out");
}

LogFormat sniff_format(std::string_view text) {
  // Past filler lines of any form, and blanks ahead of a JSON record.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line =
        without_cr(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (!is_filler(line, LogFormat::kJsonl) && !is_filler(line, LogFormat::kCsv)) break;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  std::string_view rest = text.substr(at);
  std::size_t first = rest.find_first_not_of(" \t");
  if (first != std::string_view::npos && rest[first] == '{') return LogFormat::kJsonl;
  if (rest.starts_with("gmlog") || is_import_header(rest.substr(0, rest.find('\n'))))
    return LogFormat::kInflux;
  std::size_t header = text.find("\ntype");
  if (header != std::string_view::npos && header + 5 < text.size() && text[header + 5] == '\t')
    return LogFormat::kTsv;
  return LogFormat::kCsv;
}

}  // namespace gm::gmlog
