// Reading a log back (the forms of log_formats.h): every record, or the
// first thing wrong with the text and its line. A bad log is an error,
// never a smaller table: stats, convert, plot and --append all read
// through here.
//
// A log is read whole or not at all. It must begin with a start record
// ("not a gmlog log" otherwise, an empty file too), and every record
// must be one the writer makes:
//   - a known type (start, reading, gap, event, stop), one start record,
//     its members present and of their kinds, no member given twice (a
//     JSON key, a "#" key, a line protocol field); after a stop record
//     nothing but a resume event (--append) and what follows it;
//   - a reading's channel 1 to 3 (a gap's or an event's also "all"), its
//     status one of "ok", "overload", "no_probe", "failed", a value when
//     and only when it is "ok", and a seq no other reading has;
//   - every utc a calendar time in utc_text()'s form;
//   - in csv and tsv, the header row once, after the start record: the
//     names of table_columns(), or of an older writer's first of them (at
//     least 16), and every row as many cells; in csv no quote left open
//     and no CR outside quotes but at a line end.
//
// What is skipped: padding (page_padded(): blanks before a jsonl record;
// "#" and blanks; in older logs a line of blanks or an empty line), the
// "# DML" and "# CONTEXT-DATABASE: ..." lines ahead of an influx log, and a line end of CR LF in
// every form, as a spreadsheet that saves the file again writes it. A tail after the last line end
// is left out with a warning and is not an error: a line cut short by a kill or a full disk (a
// record, or filler) or the NUL bytes a power cut leaves after the last whole line. Lines are
// counted from 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gmlog/log_formats.h"
#include "gmlog/records.h"

namespace gm::gmlog {

struct ParsedLog {
  std::vector<Record> records;  // every record, when `error` is empty
  std::string error;            // what is wrong; empty when the whole log read
  std::size_t error_line = 0;   // where it is wrong
  // A tail after the last line end, left out: everything before it is
  // whole (whole_length bytes). Not an error.
  bool cut_last_line = false;
  bool tail_is_nul = false;  // the tail is NUL bytes only, as a power cut leaves
  std::size_t tail_line = 0;
  std::size_t tail_bytes = 0;
  std::size_t whole_length = 0;  // the bytes before the tail: all of them without one
};

// Every record of a log in `format`.
ParsedLog parse_log(std::string_view text, LogFormat format);

// What a reader says about the tail it left out, with the line it starts
// on: "LINE: the last line was cut short, as by a kill; it is left out".
// With `cut_away`, what --append says on cutting it from the file. "" for
// a log without a tail.
std::string tail_warning(const ParsedLog& log, bool cut_away = false);

// The form of a log from its first bytes (after any filler lines).
LogFormat sniff_format(std::string_view text);

}  // namespace gm::gmlog
