// The four file forms of a log's records (records.h), written one record
// at a time and read back whole, so that every form converts into every
// other value for value.
//
//   csv     RFC 4180. The start record is "#" lines ("# key: value"), then
//           a header row; readings, gaps and events are rows with the
//           columns of kColumns (a cell a record has no member for is
//           empty); the stop record is "# stop key: value" lines. A value
//           is written as JSON unless it is a plain text that cannot be
//           mistaken for JSON.
//   tsv     the same with tabs, and \t \n \r \\ escaped in cells.
//   jsonl   every record as one JSON object on its own line.
//   influx  InfluxDB line protocol: readings as measurement "gmlog" with
//           tags meter and channel, fields seq, channel_seq, t, round_trip,
//           raw, value (absent when the reading has none), unit and status,
//           and the UTC time in nanoseconds; the other records as
//           "gmlog_start", "gmlog_gap", ... with the whole record in the
//           string field "record".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gmlog/records.h"

namespace gm::gmlog {

enum class LogFormat { kCsv, kTsv, kJsonl, kInflux };

// "csv", "tsv", "jsonl", "influx"; nullopt for anything else.
std::optional<LogFormat> parse_log_format(std::string_view name);
const char* format_name(LogFormat format);
// The form a file name's ending names: .csv, .tsv, .jsonl (or .json),
// .influx (or .lp); nullopt for any other.
std::optional<LogFormat> format_of_path(std::string_view path);

// The text of one record, ending in a line end; csv and tsv follow the
// start record with their header row. `start` is the log's start record
// (influx takes its meter tag from it).
std::string format_record(const Record& record, LogFormat format, const Record& start);

// A line of exactly `length` bytes (at least 1) that every reader skips
// (log_reader.h):
// blanks for jsonl, a "#" and blanks for the others, or a bare line end.
std::string filler_line(LogFormat format, std::size_t length);

// The columns of a csv or tsv row, in order: the header row's names.
std::span<const char* const> table_columns();

}  // namespace gm::gmlog
