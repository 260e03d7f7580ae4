// A bad log is an error with its line, never a smaller table; what a
// kill, a power cut or a spreadsheet's re-save leaves still reads.
//
// The logs here are written by hand in each form (records.h, log_formats.h):
// a start record, two readings and a stop record. Each damaged case is one
// of them edited as the world edits a file; its line and message are
// counted by hand from the text.
#include "gmlog/log_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gm::gmlog {
namespace {

// The 16 column names in the order a row gives its cells; the "cells missing" case expects that
// number in its message. It is kept apart from kCsv so that the "no header row" case can take
// exactly this text out again.
const char kHeaderRow[] =
    "type,seq,channel,channel_seq,utc,t,round_trip,raw,value,unit,status,end_utc,end_t,reason,"
    "kind,detail\n";

// Lines 1-3 the start record, 4 the header row, 5 and 6 the readings,
// 7 and 8 the stop record.
const std::string kCsv =
    std::string(
        "# gmlog field log\n"
        "# device: sim\n"
        "# unit: G\n") +
    kHeaderRow +
    "reading,1,1,1,2027-01-02T13:00:00.000000Z,0.0,0.026,   +2.00,2.0,G,ok,,,,,\n"
    "reading,2,2,1,2027-01-02T13:00:00.500000Z,0.5,0.026,   +4.00,4.0,G,ok,,,,,\n"
    "# stop utc: 2027-01-02T13:00:01.000000Z\n"
    "# stop reason: count reached\n";

// Turns each comma into a tab, with no regard for quotes. This gives a correct tsv log because
// kCsv has no comma inside a value and no quoted cell; a start record line such as "# line:
// 9600,8N1" would be changed too.
std::string tabs(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '\t';
  }
  return text;
}

// Must stay below kCsv: objects of one source file are initialised in the order they are defined,
// so kCsv is ready here. Commas become tabs one for one, so line numbers and the length in bytes
// are those of kCsv.
const std::string kTsv = tabs(kCsv);

// Line 1 the start record, 2 and 3 the readings, 4 the stop record.
const std::string kJsonl =
    "{\"type\":\"start\",\"device\":\"sim\",\"unit\":\"G\"}\n"
    "{\"type\":\"reading\",\"seq\":1,\"channel\":1,\"channel_seq\":1,"
    "\"utc\":\"2027-01-02T13:00:00.000000Z\",\"t\":0.0,\"round_trip\":0.026,\"raw\":\"   +2.00\","
    "\"value\":2.0,\"unit\":\"G\",\"status\":\"ok\"}\n"
    "{\"type\":\"reading\",\"seq\":2,\"channel\":2,\"channel_seq\":1,"
    "\"utc\":\"2027-01-02T13:00:00.500000Z\",\"t\":0.5,\"round_trip\":0.026,\"raw\":\"   +4.00\","
    "\"value\":4.0,\"unit\":\"G\",\"status\":\"ok\"}\n"
    "{\"type\":\"stop\",\"utc\":\"2027-01-02T13:00:01.000000Z\",\"reason\":\"count reached\"}\n";

// The same lines in line protocol; 2027-01-02T13:00:00Z is 1798894800 s
// after 1970.
const std::string kInflux =
    "gmlog_start record=\"{\\\"type\\\":\\\"start\\\",\\\"device\\\":\\\"sim\\\","
    "\\\"unit\\\":\\\"G\\\"}\"\n"
    "gmlog,meter=sim,channel=1 seq=1i,channel_seq=1i,t=0.0,round_trip=0.026,raw=\"   +2.00\","
    "value=2.0,unit=\"G\",status=\"ok\" 1798894800000000000\n"
    "gmlog,meter=sim,channel=2 seq=2i,channel_seq=1i,t=0.5,round_trip=0.026,raw=\"   +4.00\","
    "value=4.0,unit=\"G\",status=\"ok\" 1798894800500000000\n"
    "gmlog_stop "
    "record=\"{\\\"type\\\":\\\"stop\\\",\\\"utc\\\":\\\"2027-01-02T13:00:01.000000Z\\\","
    "\\\"reason\\\":\\\"count reached\\\"}\" 1798894801000000000\n";

// `text` is a reference to the strings above, not a copy, which holds since they live as long as
// the program. A form added here also needs its line count and its reading prefix in the tail test
// below.
const struct {
  LogFormat format;
  const std::string& text;
} kLogs[] = {{LogFormat::kCsv, kCsv},
             {LogFormat::kTsv, kTsv},
             {LogFormat::kJsonl, kJsonl},
             {LogFormat::kInflux, kInflux}};

// `text` with its first `from` replaced by `to` (the test fails when there
// is none).
std::string edited(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
  // function that returns a string.
  EXPECT_NE(at, std::string::npos) << from;
  // Without this check, replace() at npos would throw std::out_of_range and end the test before
  // the failure is tied to its text.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Line `n` (from 1) of `text`, with its line end.
std::string nth_line(const std::string& text, int n) {
  // `at` is the offset where the line begins. For n = 1 the loop does not run; for n = 3 it steps
  // over two line ends. The text must have line n with its line end: a failed find gives npos, and
  // npos + 1 wraps to 0.
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
  // The + 1 takes the line end along, so the result can be appended to a log or doubled as a whole
  // line.
  return text.substr(at, text.find('\n', at) + 1 - at);
}

// `text` with line `n` given twice.
std::string line_twice(const std::string& text, int n) {
  std::string line = nth_line(text, n);
  return edited(text, line, line + line);
}

// One dump a line, so comparing two of these strings checks the number and the order of the
// records as well as their contents.
std::string dumped(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) text += r.dump() + "\n";
  return text;
}

// Every form's log, as the JSON Lines one reads.
std::string expected_records() { return dumped(parse_log(kJsonl, LogFormat::kJsonl).records); }

// The JSON Lines log is the reference for the others, so its own result is pinned first: four
// records, the second reading with the value 4.0.
TEST(LogReader, TheFourFormsOfOneLogReadToTheSameRecords) {
  ParsedLog jsonl = parse_log(kJsonl, LogFormat::kJsonl);
  // ASSERT here and on the size, because records[2] below must not be indexed when parsing failed
  // and left the list empty.
  ASSERT_EQ(jsonl.error, "");
  ASSERT_EQ(jsonl.records.size(), 4u);
  EXPECT_EQ(jsonl.records[2]["value"], 4.0);
  for (const auto& log : kLogs) {
    SCOPED_TRACE(format_name(log.format));
    ParsedLog parsed = parse_log(log.text, log.format);
    ASSERT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.cut_last_line);
    // These logs end with a line end and have no tail, so the whole length is the full text. The
    // tail tests below compare it with the offset where the tail starts.
    EXPECT_EQ(parsed.whole_length, log.text.size());
    EXPECT_EQ(dumped(parsed.records), expected_records());
    EXPECT_EQ(sniff_format(log.text), log.format);
  }
  // A leap day is a day (2028 is a leap year, 2100 is not).
  EXPECT_EQ(
      parse_log(edited(kCsv, "2027-01-02T13:00:00.5", "2028-02-29T13:00:00.5"), LogFormat::kCsv)
          .error,
      "");
  EXPECT_EQ(
      parse_log(edited(kCsv, "2027-01-02T13:00:00.5", "2100-02-29T13:00:00.5"), LogFormat::kCsv)
          .error_line,
      6u);
}

TEST(LogReader, ABadLogIsAnErrorAtItsLine) {
  const std::string kCsvRow1 =
      "reading,1,1,1,2027-01-02T13:00:00.000000Z,0.0,0.026,   +2.00,2.0,G,ok,,,,,";
  const std::string kSeq1 = "\"seq\":1,\"channel\":1";
  // The cases that add a reading after the stop record change its seq to 3, as 1 and 2 are taken;
  // otherwise the repeated seq would be a second error in the same line. The NUL bytes and the
  // text without a line end are errors here, though a tail like them is forgiven after a whole
  // log: with no start record there is nothing to keep.
  const struct {
    // Several cases share a name, so the trace below adds the form to tell them apart.
    const char* what;
    LogFormat format;
    // A std::string because some texts hold NUL bytes, at which a C string would end.
    std::string text;
    std::size_t line;
    // Compared in full. Bytes that are not text are expected as escapes: the two bytes of the
    // broken status appear as \xff\xfe in csv, tsv and influx. In jsonl the same bytes make the
    // line invalid JSON, which has to be UTF-8, so that case expects "not a JSON object" and not
    // the status message.
    const char* error;
  } cases[] = {
      // Not a log at all.
      {"empty", LogFormat::kCsv, "", 1, "an empty file, not a gmlog log"},
      {"empty", LogFormat::kJsonl, "", 1, "an empty file, not a gmlog log"},
      {"5,000 NUL bytes", LogFormat::kCsv, std::string(5000, '\0'), 1,
       "not a gmlog log: it does not begin with a start record"},
      {"5,000 NUL bytes", LogFormat::kJsonl, std::string(5000, '\0'), 1,
       "not a gmlog log: it does not begin with a start record"},
      {"10 MB without a line end", LogFormat::kCsv, std::string(10'000'000, 'x'), 1,
       "not a gmlog log: it does not begin with a start record"},
      {"10 MB without a line end", LogFormat::kInflux, std::string(10'000'000, 'x'), 1,
       "not a gmlog log: it does not begin with a start record"},
      {"blank lines only", LogFormat::kJsonl, "  \n\n", 1,
       "not a gmlog log: it does not begin with a start record"},
      {"no start record", LogFormat::kJsonl, kJsonl.substr(kJsonl.find('\n') + 1), 1,
       "not a gmlog log: it does not begin with a start record"},
      {"no start record", LogFormat::kCsv, kCsv.substr(kCsv.find("type,")), 1,
       "not a gmlog log: it does not begin with a start record"},
      {"a second start record", LogFormat::kJsonl, kJsonl + kJsonl, 5,
       "a second start record (the first is at line 1)"},
      {"a second start record", LogFormat::kCsv, kCsv + kCsv, 9,
       "a second start record (the first is at line 1)"},
      // One quote left open: the rest of the file would be one cell.
      {"unbalanced quote", LogFormat::kCsv, edited(kCsv, ",   +2.00,", ",\"   +2.00,"), 5,
       "a quote that is never closed"},
      {"quote inside a cell", LogFormat::kCsv, edited(kCsv, "   +2.00", "   +2\"00"), 5,
       "a quote inside a cell that is not quoted"},
      {"text after a quote", LogFormat::kCsv, edited(kCsv, "   +2.00", "\"   +2\"00"), 5,
       "text after the closing quote of a cell"},
      // A time that is not a calendar time.
      {"month 13", LogFormat::kCsv,
       edited(kCsv, "2027-01-02T13:00:00.500000Z", "2027-13-45T99:99:99"), 6,
       "utc \"2027-13-45T99:99:99\" is not a UTC time (YYYY-MM-DDThh:mm:ss.uuuuuuZ)"},
      {"month 13", LogFormat::kJsonl,
       edited(kJsonl, "2027-01-02T13:00:00.500000Z", "2027-13-45T99:99:99"), 3,
       "utc \"2027-13-45T99:99:99\" is not a UTC time (YYYY-MM-DDThh:mm:ss.uuuuuuZ)"},
      {"29 February 2027", LogFormat::kTsv,
       edited(kTsv, "2027-01-02T13:00:00.500000Z", "2027-02-29T13:00:00.500000Z"), 6,
       "utc \"2027-02-29T13:00:00.500000Z\" is not a UTC time (YYYY-MM-DDThh:mm:ss.uuuuuuZ)"},
      {"year 2300", LogFormat::kJsonl,
       edited(kJsonl, "2027-01-02T13:00:00.000000Z", "2300-01-02T13:00:00.000000Z"), 2,
       "utc \"2300-01-02T13:00:00.000000Z\" is not a UTC time (YYYY-MM-DDThh:mm:ss.uuuuuuZ)"},
      {"second 60 in a stop record", LogFormat::kInflux,
       edited(kInflux, "13:00:01.000000Z", "13:00:60.000000Z"), 4,
       "utc \"2027-01-02T13:00:60.000000Z\" is not a UTC time (YYYY-MM-DDThh:mm:ss.uuuuuuZ)"},
      // A record given twice.
      {"reading twice", LogFormat::kCsv, line_twice(kCsv, 6), 7,
       "a reading with seq 2 again (the first is at line 6)"},
      {"reading twice", LogFormat::kJsonl, line_twice(kJsonl, 2), 3,
       "a reading with seq 1 again (the first is at line 2)"},
      {"reading twice", LogFormat::kInflux, line_twice(kInflux, 3), 4,
       "a reading with seq 2 again (the first is at line 3)"},
      // Two runs mixed in one file: records after a stop without a resume.
      {"a reading after the stop", LogFormat::kJsonl,
       kJsonl + edited(nth_line(kJsonl, 2), "\"seq\":1", "\"seq\":3"), 5,
       "a record after the stop record at line 4 that is not a resume event"},
      {"a reading after the stop", LogFormat::kCsv,
       kCsv + edited(nth_line(kCsv, 5), "reading,1,", "reading,3,"), 9,
       "a record after the stop record at line 7 that is not a resume event"},
      // A channel the meter does not have.
      {"channel 7", LogFormat::kCsv, edited(kCsv, "reading,2,2,", "reading,2,7,"), 6,
       "channel 7 is not 1, 2 or 3"},
      {"channel 7", LogFormat::kInflux, edited(kInflux, "channel=2", "channel=7"), 3,
       "channel 7 is not 1, 2 or 3"},
      {"channel 0 of a gap", LogFormat::kJsonl,
       edited(kJsonl, "{\"type\":\"stop\"",
              "{\"type\":\"gap\",\"channel\":0,\"utc\":\"2027-01-02T13:00:00.600000Z\",\"t\":0.6,"
              "\"end_utc\":\"2027-01-02T13:00:00.700000Z\",\"end_t\":0.7,\"reason\":\"lost\"}\n"
              "{\"type\":\"stop\""),
       4, "channel 0 is not 1, 2, 3 or empty"},
      // A status the writer never writes, or one at odds with the value.
      {"status of two bytes", LogFormat::kCsv, edited(kCsv, ",G,ok,", ",G,\xff\xfe,"), 5,
       "status \"\\xff\\xfe\" is not ok, overload, no_probe or failed"},
      {"status of two bytes", LogFormat::kTsv, edited(kTsv, "\tG\tok\t", "\tG\t\xff\xfe\t"), 5,
       "status \"\\xff\\xfe\" is not ok, overload, no_probe or failed"},
      {"status of two bytes", LogFormat::kInflux,
       edited(kInflux, "status=\"ok\"", "status=\"\xff\xfe\""), 2,
       "status \"\\xff\\xfe\" is not ok, overload, no_probe or failed"},
      {"status of two bytes", LogFormat::kJsonl,
       edited(kJsonl, "\"status\":\"ok\"", "\"status\":\"\xff\xfe\""), 2, "not a JSON object"},
      {"ok without a value", LogFormat::kCsv, edited(kCsv, ",2.0,G,ok,", ",,G,ok,"), 5,
       "an \"ok\" reading without a value"},
      {"failed with a value", LogFormat::kJsonl,
       edited(kJsonl, "\"value\":4.0,\"unit\":\"G\",\"status\":\"ok\"",
              "\"value\":4.0,\"unit\":\"G\",\"status\":\"failed\""),
       3, "a \"failed\" reading with a value"},
      {"value 1e999", LogFormat::kCsv, edited(kCsv, ",2.0,G,", ",1e999,G,"), 5,
       "\"value\" is not a number: \"1e999\""},
      // A key given twice, a record of no known type.
      {"value twice", LogFormat::kJsonl,
       edited(kJsonl, "\"value\":2.0,", "\"value\":2.0,\"value\":9.0,"), 2,
       "\"value\" given twice in one record"},
      {"key twice in a list", LogFormat::kJsonl,
       edited(kJsonl, "\"unit\":\"G\"}",
              "\"unit\":\"G\",\"limits\":[{\"channel\":1,\"channel\":2,"
              "\"low\":0,\"high\":1}]}"),
       1, "\"channel\" given twice in one record"},
      {"unit twice", LogFormat::kCsv, edited(kCsv, "# unit: G\n", "# unit: G\n# unit: mT\n"), 4,
       "\"unit\" given twice in one record"},
      {"field twice", LogFormat::kInflux, edited(kInflux, "value=2.0,", "value=2.0,value=9.0,"), 2,
       "\"value\" given twice in one record"},
      {"unknown type", LogFormat::kJsonl,
       edited(kJsonl, "{\"type\":\"stop\"", "{\"type\":\"note\"}\n{\"type\":\"stop\""), 4,
       "unknown record type \"note\""},
      {"unknown type", LogFormat::kCsv, edited(kCsv, "\nreading,2,", "\nnote,2,"), 6,
       "unknown record type \"note\""},
      // Damage to the frame of a form.
      {"not JSON", LogFormat::kJsonl, edited(kJsonl, "{\"type\":\"stop\"", "not json"), 4,
       "not a JSON object"},
      {"an array", LogFormat::kJsonl, edited(kJsonl, "{\"type\":\"stop\",", "[1]\n{"), 4,
       "a record without a type"},
      {"seq as text", LogFormat::kJsonl, edited(kJsonl, kSeq1, "\"seq\":\"1\",\"channel\":1"), 2,
       "a reading without its members (seq, channel, utc, value, ...)"},
      {"limits as text", LogFormat::kJsonl,
       edited(kJsonl, "\"unit\":\"G\"}",
              "\"unit\":\"G\",\"limits\":[{\"channel\":1,\"low\":\"a\"}]}"),
       1, "a start record whose unit, device or limits are not what they must be"},
      {"seq not a number", LogFormat::kCsv, edited(kCsv, "reading,1,", "reading,x,"), 5,
       "\"seq\" is not a number: \"x\""},
      {"cells missing", LogFormat::kCsv, edited(kCsv, kCsvRow1, "reading,1"), 5,
       "expected 16 cells, found 2"},
      {"no header row", LogFormat::kCsv, edited(kCsv, kHeaderRow, ""), 4,
       "a record before the header row"},
      {"a header row of other columns", LogFormat::kCsv, edited(kCsv, ",detail\n", ",note\n"), 4,
       "a header row with other columns than gmlog writes"},
      {"a bare CR", LogFormat::kCsv, edited(kCsv, "   +2.00", "   +2\r00"), 5,
       "a CR outside quotes that does not end the line"},
      {"a bare CR", LogFormat::kTsv, edited(kTsv, "   +2.00", "   +2\r00"), 5,
       "a CR inside a line (a tsv cell writes it as \\r)"},
      {"a \"#\" line of a stop record", LogFormat::kCsv,
       edited(kCsv, "# stop reason", "# stop-reason"), 8,
       "a \"# key: value\" line outside the start record"},
      {"time out of range", LogFormat::kInflux,
       edited(kInflux, "1798894800000000000", "99999999999999999999"), 2,
       "a reading without its time"},
      {"a number that is not one", LogFormat::kInflux, edited(kInflux, "value=2.0", "value=abc"), 2,
       "not InfluxDB line protocol"},
  };
  // EXPECT throughout, so one wrong case does not hide those after it, and a wrong message is seen
  // together with its line number.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " in " + format_name(c.format));
    ParsedLog log = parse_log(c.text, c.format);
    EXPECT_EQ(log.error, c.error);
    EXPECT_EQ(log.error_line, c.line);
    EXPECT_TRUE(log.records.empty());
  }
}

// What follows the last line end is not a record, whatever it holds, and the log before it must
// come back complete. The result has no error, cut_last_line set and whole_length at the end of
// the last whole line.
TEST(LogReader, ATailAfterTheLastLineEndIsLeftOutWithOneWarning) {
  // A kill cuts the record being written (or the filler ahead of it); a
  // power cut leaves NUL bytes where the last block was not yet written.
  for (const auto& log : kLogs) {
    SCOPED_TRACE(format_name(log.format));
    // The line the tail stands on: csv and tsv logs here have 8 lines, jsonl and influx logs 4.
    std::size_t next_line = log.format == LogFormat::kCsv || log.format == LogFormat::kTsv ? 9 : 5;
    // The text a reading begins with in each form. The comma in "gmlog," keeps it from matching
    // the gmlog_start line of the influx log.
    const char* reading = log.format == LogFormat::kJsonl    ? "{\"type\":\"reading\""
                          : log.format == LogFormat::kInflux ? "gmlog,"
                                                             : "reading";
    // 40 bytes end inside the first reading, short of its line end. Read as a record, this piece
    // would stand after the stop record, so a reader that did not leave it out would report an
    // error.
    std::string next_reading = log.text.substr(log.text.find(reading), 40);
    // Built anew for each form, because the piece of a reading and the filler differ: a jsonl log
    // is padded with blanks, the others with a "#" line. A lone CR is half of a CR LF and ends no
    // line, so it counts as a tail too.
    const struct {
      const char* what;
      std::string tail;
      const char* warning;
    } tails[] = {
        {"a reading cut", next_reading.substr(0, 40),
         ": the last line was cut short, as by a kill; it is left out"},
        {"filler cut", log.format == LogFormat::kJsonl ? "      " : "#     ",
         ": the last line was cut short, as by a kill; it is left out"},
        {"CR of a CR LF", "\r", ": the last line was cut short, as by a kill; it is left out"},
        {"NUL bytes", std::string(5000, '\0'),
         ": 5000 NUL bytes after the last whole line, as a power cut leaves; they are left out"},
    };
    for (const auto& t : tails) {
      SCOPED_TRACE(t.what);
      ParsedLog parsed = parse_log(log.text + t.tail, log.format);
      ASSERT_EQ(parsed.error, "");
      EXPECT_TRUE(parsed.cut_last_line);
      // The offset where the tail begins, in bytes, and so the length a file would have with the
      // tail taken off.
      EXPECT_EQ(parsed.whole_length, log.text.size());
      EXPECT_EQ(dumped(parsed.records), expected_records());
      // For the csv log and 5000 NUL bytes this is "9: 5000 NUL bytes after the last whole line,
      // ...": the line number, then the text of the case.
      EXPECT_EQ(tail_warning(parsed), std::to_string(next_line) + t.warning);
    }
  }
  // The second argument changes the end of the warning from "left out" to "cut away"; the loop
  // above uses the default. The NUL bytes are built with a count, as a literal appended as a C
  // string would end at the first of them.
  ParsedLog nul = parse_log(kCsv + std::string(3, '\0'), LogFormat::kCsv);
  EXPECT_EQ(tail_warning(nul, true),
            "9: 3 NUL bytes after the last whole line, as a power cut leaves; they are cut away");
  EXPECT_EQ(tail_warning(parse_log(kCsv + "read", LogFormat::kCsv), true),
            "9: the last line was cut short, as by a kill; it is cut away");
  // Without a tail the warning is empty, so its text alone tells whether there is something to
  // say.
  EXPECT_EQ(tail_warning(parse_log(kCsv, LogFormat::kCsv)), "");
}

TEST(LogReader, ACsvRowCutInsideAQuotedLineEndIsATailNotAnOpenQuote) {
  // An event's detail may hold a line end; a kill after it leaves a quote
  // open over the last row alone.
  const std::string mark =
      "event,,all,,2027-01-02T13:00:00.700000Z,0.7,,,,,,,,,mark,\"point 3\nby the door\"\n";
  std::string whole = edited(kCsv, "# stop utc", mark + "# stop utc");
  ParsedLog parsed = parse_log(whole, LogFormat::kCsv);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.records[3]["detail"], "point 3\nby the door");
  std::string before = whole.substr(0, whole.find("event,"));
  // The + 2 keeps "by", so the text ends just past the line end inside the quotes, with the
  // closing quote gone.
  std::string cut = before + mark.substr(0, mark.find("by the") + 2);
  parsed = parse_log(cut, LogFormat::kCsv);
  ASSERT_EQ(parsed.error, "");
  // Back to the start of the event row, not to the line end inside its detail; cutting there would
  // leave half a row with an open quote.
  EXPECT_EQ(parsed.whole_length, before.size());
  EXPECT_EQ(tail_warning(parsed), "7: the last line was cut short, as by a kill; it is left out");
  // The start record and the two readings. The cut also removed the stop record, and a log without
  // one reads without an error.
  EXPECT_EQ(parsed.records.size(), 3u);
}

// Three changed texts for each form: CR LF line ends, filler ahead of each line, and both at once.
// They must give the records of the unchanged log.
TEST(LogReader, CrLfLineEndsAndEveryFillerFormRead) {
  // A spreadsheet saving the file again writes CR LF; the writer's filler,
  // old and new: blank lines and blanks ahead of "{" in jsonl, empty lines
  // and "#" lines in the others.
  auto crlf = [](const std::string& text) {
    std::string out;
    // Both branches are a std::string so that the conditional has one type. No record in kLogs has
    // a line feed inside a value, so each one changed here is a line end.
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  for (const auto& log : kLogs) {
    SCOPED_TRACE(format_name(log.format));
    bool jsonl = log.format == LogFormat::kJsonl;
    std::string padded;
    // Goes line by line and ends when `at` reaches the size, which relies on each log ending with
    // a line end: otherwise find() would give npos, `end` would wrap to 0 and the loop would start
    // over.
    for (std::size_t at = 0; at < log.text.size();) {
      std::size_t end = log.text.find('\n', at) + 1;
      // In jsonl this is a line of blanks, then six blanks on the same line as the record; in the
      // others an empty line and a "#" line. Filler also falls between lines of one record, as
      // between "# stop utc" and "# stop reason" in csv, and must not split it in two.
      padded += (jsonl ? "   \n      " : "\n#    \n") + log.text.substr(at, end - at);
      at = end;
    }
    for (const std::string& text : {crlf(log.text), padded, crlf(padded)}) {
      ParsedLog parsed = parse_log(text, log.format);
      ASSERT_EQ(parsed.error, "");
      // Filler that ends with its line end is not a cut line, unlike the unfinished filler in the
      // tail test.
      EXPECT_FALSE(parsed.cut_last_line);
      EXPECT_EQ(dumped(parsed.records), expected_records());
      // The form must be recognised even though a padded text begins with filler and not with its
      // start record.
      EXPECT_EQ(sniff_format(text), log.format);
    }
  }
}

}  // namespace
}  // namespace gm::gmlog
