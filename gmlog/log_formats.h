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
//           (JSON Lines: every line is one JSON value.)
//   influx  InfluxDB line protocol, every point tagged with the meter (the
//           start record's "meter", else HOST:DEVICE) and, where the start
//           record has a "run_id", the run:
//             gmlog        a reading: tags channel and unit (a field where
//                          the unit is empty), fields seq, channel_seq, t,
//                          round_trip, raw, value (absent when the reading
//                          has none) and status;
//             gmlog_event  an event: tags channel and kind, field detail;
//             gmlog_run    a start, stop or gap: tag kind ("start", "stop",
//                          "gap"; a gap's channel a tag too), the record's
//                          settings as fields (numbers as floats, lists as
//                          JSON text);
//           events and runs carry the whole record in the string field
//           "record", from which they read back. The time is the UTC time
//           in nanoseconds; a line feed in a string field is written as
//           U+240A, for line protocol cannot escape one. The start record
//           follows the "# DML" lines `influx -import` needs.
//           Logs of version 2 and older (readings with a unit field and no
//           run tag, other records as "gmlog_start", "gmlog_gap", ... with
//           the field "record" alone) read as well.
//
// Every line of a log is valid to its format's standard readers: a csv or
// tsv line is a row or a "#" comment, a jsonl line one JSON value, an
// influx line a point or a "#" comment (as InfluxDB 1.x's /write takes
// them). The padding that keeps a record inside one page of the file
// (page_padded()) keeps to the same forms.
//
// The start record names the form of its log in "format_version"
// (kLogFormatVersion); a log without it is of version 1, which has the
// same records and columns and pads with lines of blanks or empty lines.
// A later version adds csv and tsv columns at the end only, so that a
// reader of an older version finds its columns where they were.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gmlog/records.h"

namespace gm::gmlog {

enum class LogFormat { kCsv, kTsv, kJsonl, kInflux };

// The form of the records this gmlog writes, as the start record's
// "format_version" names it; logs of this version and older are read.
inline constexpr int kLogFormatVersion = 4;

// The lines ahead of an influx log's start record, which `influx -import`
// needs (it writes into the database "gmlog"); every reader skips them.
inline constexpr std::string_view kInfluxImportHeader = "# DML\n# CONTEXT-DATABASE: gmlog\n";

// A line feed in a reading's raw text as the influx form writes it
// (U+240A, the symbol for a line feed, in UTF-8): line protocol cannot
// escape one, and raw text holds only U+0000 to U+00FF (raw_text()), so
// the reader gives it back as the line feed.
inline constexpr std::string_view kInfluxLineFeed = "\xE2\x90\x8A";

// The unit of a file a kill may cut a write at: a write that stays inside
// one page lands whole or not at all.
inline constexpr std::uint64_t kPageSize = 4096;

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

// The bytes to append for a record's `text` (format_record()) to a file
// that ends at byte `offset`: `text` itself when it fits in what is left
// of the page, or when it is longer than a page and cannot fit in one;
// otherwise `text` behind padding that starts it on the next page, which
// every reader skips (log_reader.h):
//   jsonl            blanks before the record's "{" on its own line;
//   csv, tsv, influx a "#" line filling the page ("#", blanks, line end);
//                    where one byte is left, that line runs on to the end
//                    of the next page, for a comment needs two.
// A kill inside the padding leaves a tail of blanks or of a comment.
std::string page_padded(const std::string& text, LogFormat format, std::uint64_t offset);

// The columns of a csv or tsv row, in order: the header row's names.
std::span<const char* const> table_columns();

}  // namespace gm::gmlog
