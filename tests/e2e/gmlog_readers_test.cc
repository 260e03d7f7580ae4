// gmlog's readers end to end: a bad log ends `stats`, `convert`, `plot`
// and `--append` with status 65 and one line naming the file and its line,
// leaving every file as it was; what a kill, a power cut or a spreadsheet's
// re-save leaves still reads, with one warning for a tail left out, and
// `--append` cuts that tail away and goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gmlog/log_reader.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmlog::LogFormat;
using gmlog::ParsedLog;
using gmlog::Record;

std::string gmlog_bin() { return built_program("gmlog"); }

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Changes the first occurrence only. A text that is not found fails the test, because a log
// returned without its intended damage would make the cases built from it meaningless.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Written by hand (records.h, log_formats.h). CSV: lines 1-3 the start
// record, 4 the header row, 5 and 6 readings, 7 the stop record.
const std::string kCsv =
    "# gmlog field log\n"
    "# device: sim\n"
    "# unit: G\n"
    "type,seq,channel,channel_seq,utc,t,round_trip,raw,value,unit,status,end_utc,end_t,reason,"
    "kind,detail\n"
    "reading,1,1,1,2027-01-02T13:00:00.000000Z,0.0,0.026,   +2.00,2.0,G,ok,,,,,\n"
    "reading,2,2,1,2027-01-02T13:00:00.500000Z,0.5,0.026,   +4.00,4.0,G,ok,,,,,\n"
    "# stop reason: count reached\n";

// JSON Lines: line 1 the start record, 2 and 3 readings, 4 the stop record.
const std::string kJsonl =
    "{\"type\":\"start\",\"device\":\"sim\",\"unit\":\"G\"}\n"
    "{\"type\":\"reading\",\"seq\":1,\"channel\":1,\"channel_seq\":1,"
    "\"utc\":\"2027-01-02T13:00:00.000000Z\",\"t\":0.0,\"round_trip\":0.026,\"raw\":\"   +2.00\","
    "\"value\":2.0,\"unit\":\"G\",\"status\":\"ok\"}\n"
    "{\"type\":\"reading\",\"seq\":2,\"channel\":2,\"channel_seq\":1,"
    "\"utc\":\"2027-01-02T13:00:00.500000Z\",\"t\":0.5,\"round_trip\":0.026,\"raw\":\"   +4.00\","
    "\"value\":4.0,\"unit\":\"G\",\"status\":\"ok\"}\n"
    "{\"type\":\"stop\",\"reason\":\"count reached\"}\n";

// Line protocol: line 1 the start record, 2 a reading.
const std::string kInflux =
    "gmlog_start record=\"{\\\"type\\\":\\\"start\\\",\\\"device\\\":\\\"sim\\\"}\"\n"
    "gmlog,meter=sim,channel=1 seq=1i,channel_seq=1i,t=0.0,round_trip=0.026,raw=\"   +2.00\","
    "value=2.0,unit=\"G\",status=\"ok\" 1798894800000000000\n";

// One damaged log and the message it must produce. The error begins with the line number, so the
// test puts only the program's name and the path before it.
struct BadLog {
  const char* name;  // the file, whose ending names its form
  std::string text;
  const char* error;  // after "gmlog: FILE:"
};

// One of each kind the readers took with status 0 before.
const std::vector<BadLog>& bad_logs() {
  static const std::vector<BadLog> logs = {
      {"quote.csv", replaced(kCsv, ",   +2.00,", ",\"   +2.00,"),
       "5: a quote that is never closed"},
      {"empty.csv", "", "1: an empty file, not a gmlog log"},
      {"nul.jsonl", std::string(5000, '\0'),
       "1: not a gmlog log: it does not begin with a start record"},
      {"long.csv", std::string(10'000'000, 'x'),
       "1: not a gmlog log: it does not begin with a start record"},
      {"month13.jsonl", replaced(kJsonl, "2027-01-02T13:00:00.500000Z", "2027-13-45T99:99:99"),
       "3: utc \"2027-13-45T99:99:99\" is not a UTC time (YYYY-MM-DDThh:mm:ss.uuuuuuZ)"},
      {"twice.csv",
       replaced(kCsv, "# stop",
                "reading,2,2,1,2027-01-02T13:00:00.500000Z,0.5,0.026,"
                "   +4.00,4.0,G,ok,,,,,\n# stop"),
       "7: a reading with seq 2 again (the first is at line 6)"},
      {"channel7.influx", replaced(kInflux, "channel=1", "channel=7"),
       "2: channel 7 is not 1, 2 or 3"},
      {"status.csv", replaced(kCsv, ",G,ok,,,,,\n# stop", ",G,\xff\xfe,,,,,\n# stop"),
       "6: status \"\\xff\\xfe\" is not ok, overload, no_probe or failed"},
      {"keys.jsonl", replaced(kJsonl, "\"value\":4.0,", "\"value\":4.0,\"value\":40.0,"),
       "3: \"value\" given twice in one record"},
      {"type.jsonl",
       replaced(kJsonl, "{\"type\":\"stop\"", "{\"type\":\"note\"}\n{\"type\":\"stop\""),
       "4: unknown record type \"note\""},
  };
  return logs;
}

TEST(GmlogReaders, ABadLogEndsEveryToolWith65AndItsLine) {
  TempDir dir("gmlog-readers");
  for (const BadLog& bad : bad_logs()) {
    SCOPED_TRACE(bad.name);
    std::string path = dir.write(bad.name, bad.text);
    std::string message = "gmlog: " + path + ":" + bad.error + "\n";
    std::string converted = dir.path("converted.influx"), plot = dir.path("plot.svg");
    // All four commands must give the same status and message. They share one damaged file, so
    // each run also depends on the one before it having left that file unchanged.
    const std::vector<std::vector<std::string>> runs = {
        {gmlog_bin(), "stats", path},
        {gmlog_bin(), "convert", path, "--format=influx", "--output=" + converted},
        {gmlog_bin(), "plot", path, "--output=" + plot},
        {gmlog_bin(), "--sim", "--fast", "--count=1", "--output=" + path, "--append"},
    };
    for (const std::vector<std::string>& run : runs) {
      // --append onto an empty file is no error: it starts a new log there.
      if (bad.text.empty() && run.back() == "--append") continue;
      SCOPED_TRACE(run[1]);
      ChildResult r = run_child(run, program_setup(dir.path()));
      EXPECT_EQ(r.status, 65);
      EXPECT_EQ(r.err, message);
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(exists(converted));
      EXPECT_FALSE(exists(plot));
      // Compared inside EXPECT_TRUE, so that a failure does not print both texts, one of which is
      // ten million characters long.
      EXPECT_TRUE(read_file(path) == bad.text);
    }
  }
}

// A log that gmlog wrote in `format`, of `count` slots of channels 1 and 2.
std::string written_log(const TempDir& dir, const std::string& format, int count) {
  std::string path = dir.path("written." + format);
  ChildResult r = run_child({gmlog_bin(), "--sim", "--fast", "--channels=1,2",
                             "--count=" + std::to_string(count), "--output=" + path},
                            program_setup(dir.path()));
  EXPECT_EQ(r.status, 0) << r.err;
  std::string text = read_file(path);
  // Only the text is kept. The tests cut it and write their own files from it, so the complete log
  // should not stay in the directory beside them.
  unlink(path.c_str());
  return text;
}

// The text up to and with the line that holds the `n`th reading (from 1).
std::string through_reading(const std::string& text, const char* reading, int n) {
  std::size_t at = 0;
  // The + 1 moves past the start of each match, so the next search finds the next reading. It also
  // matters for the CSV pattern, which begins with a line end: without it the search for the end
  // of the line would stop at the one before the reading.
  for (int i = 0; i < n; ++i) at = text.find(reading, at) + 1;
  return text.substr(0, text.find('\n', at) + 1);
}

// Counts line ends, so text after the last of them is not counted. For a log of whole lines the
// damage that follows is on line lines_in(whole) + 1, which is how the expected warnings get their
// number.
std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// What the world leaves of a log that read whole up to `whole`: the next
// reading cut by a kill, a power cut's NUL bytes.
struct Tail {
  // Names the case in a failure's trace. The test of the reading tools also tells the CR LF case
  // by this text, so the two must stay the same.
  const char* what;
  std::string tail;
  const char* warning;  // after "gmlog: FILE:LINE: "
  // The wording when --append removes the tail from the file. The tools that only read leave the
  // file alone and use the warning above.
  const char* cut_away;
};

// Takes the line that would have come next and keeps its first half, without a line end, as a
// write stopped midway would. The NUL bytes do not depend on that line; their number appears in
// the messages.
std::vector<Tail> tails_after(const std::string& next_line) {
  return {
      {"kill", next_line.substr(0, next_line.size() / 2),
       "the last line was cut short, as by a kill; it is left out",
       "the last line was cut short, as by a kill; it is cut away"},
      {"power cut", std::string(4096, '\0'),
       "4096 NUL bytes after the last whole line, as a power cut leaves; they are left out",
       "4096 NUL bytes after the last whole line, as a power cut leaves; they are cut away"},
  };
}

TEST(GmlogReaders, WhatAKillAPowerCutOrASpreadsheetLeavesStillReads) {
  TempDir dir("gmlog-readers");
  for (const char* format : {"csv", "jsonl"}) {
    SCOPED_TRACE(format);
    const char* reading = std::string(format) == "csv" ? "\nreading," : "{\"type\":\"reading\"";
    std::string log = written_log(dir, format, 3);
    std::string whole = through_reading(log, reading, 4);
    // Three slots of two channels give six readings, and whole ends with the fourth. This takes
    // the fifth reading's line: from the end of whole up to and with the next line end.
    std::string next = log.substr(whole.size(), log.find('\n', whole.size()) + 1 - whole.size());
    std::string reference = dir.write(std::string("whole.") + format, whole);
    // The undamaged part is read first, and its output is what the damaged files must give too. It
    // has no stop record, as a log broken off in mid-run has none.
    ChildResult stats = run_child({gmlog_bin(), "stats", reference});
    ChildResult converted = run_child({gmlog_bin(), "convert", reference, "--format=jsonl"});
    ASSERT_EQ(stats.status, 0) << stats.err;
    ASSERT_EQ(converted.status, 0) << converted.err;

    std::vector<Tail> tails = tails_after(next);
    // This case adds no tail: the whole text is rewritten with CR LF line ends, as a spreadsheet
    // may save it. Its messages stay empty because no warning is expected.
    tails.push_back({"CR LF", "", "", ""});
    for (const Tail& t : tails) {
      SCOPED_TRACE(t.what);
      bool crlf = std::string(t.what) == "CR LF";
      std::string path =
          dir.write(std::string("damaged.") + format, crlf ? with_crlf(whole) : whole + t.tail);
      std::string warning = crlf ? ""
                                 : "gmlog: " + path + ":" + std::to_string(lines_in(whole) + 1) +
                                       ": " + t.warning + "\n";
      ChildResult r = run_child({gmlog_bin(), "stats", path});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, warning);
      // The output of stats contains the path, so the reference's path is exchanged for this
      // file's. The output of convert is compared as it is and so must not depend on the file's
      // name.
      EXPECT_EQ(r.out, replaced(stats.out, reference, path));
      r = run_child({gmlog_bin(), "convert", path, "--format=jsonl"});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, warning);
      EXPECT_EQ(r.out, converted.out);
      r = run_child({gmlog_bin(), "plot", path, "--output=" + dir.path("plot.svg")});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, warning);
    }
  }
}

TEST(GmlogReaders, AppendCutsATailAwayAndGoesOn) {
  TempDir dir("gmlog-readers");
  std::string log = written_log(dir, "csv", 3);
  std::string whole = through_reading(log, "\nreading,", 4);
  std::string next = log.substr(whole.size(), log.find('\n', whole.size()) + 1 - whole.size());
  for (const Tail& t : tails_after(next)) {
    SCOPED_TRACE(t.what);
    // Written anew for each tail, so the second case does not start from the log that the first
    // one has continued.
    std::string path = dir.write("field.csv", whole + t.tail);
    ChildResult r = run_child({gmlog_bin(), "--sim", "--fast", "--channels=1,2", "--count=2",
                               "--output=" + path, "--append", "--plain"},
                              program_setup(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "gmlog: " + path + ":" + std::to_string(lines_in(whole) + 1) + ": " +
                         t.cut_away + "\n");
    std::string after = read_file(path);
    // Cutting the tail must not touch the records before it. The rest of the file is checked
    // through the parser, since new times make its exact bytes unpredictable.
    EXPECT_EQ(after.substr(0, whole.size()), whole);
    ParsedLog parsed = gmlog::parse_log(after, LogFormat::kCsv);
    ASSERT_EQ(parsed.error, "");
    EXPECT_FALSE(parsed.cut_last_line);
    // Readings 1 to 4 kept, then the resume and readings 5 to 8.
    std::vector<std::uint64_t> seqs;
    std::string resumed;
    for (const Record& record : parsed.records) {
      if (record["type"] == "reading") seqs.push_back(record["seq"].get<std::uint64_t>());
      // The kind is taken only while exactly four readings have been seen, so an event anywhere
      // else leaves resumed empty and the check below fails.
      if (record["type"] == "event" && seqs.size() == 4) resumed = record["kind"];
    }
    // The half-written fifth reading is gone, so its number is free and the two new slots of two
    // channels take 5 to 8. Counting the cut line would have left a gap at 5.
    EXPECT_EQ(seqs, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(resumed, "resume");
  }
}

TEST(GmlogReaders, AppendOntoAnEmptyFileStartsANewLogThere) {
  TempDir dir("gmlog-readers");
  std::string path = dir.write("field.jsonl", "");
  ChildResult r = run_child({gmlog_bin(), "--sim", "--fast", "--channels=1,2", "--count=2",
                             "--output=" + path, "--append", "--plain"},
                            program_setup(dir.path()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ParsedLog parsed = gmlog::parse_log(read_file(path), LogFormat::kJsonl);
  ASSERT_EQ(parsed.error, "");
  std::vector<std::string> types;
  for (const Record& record : parsed.records) types.push_back(record["type"]);
  // The list begins with start and has no event in it: a file that exists but is empty is treated
  // as a new log and not as a run to resume. Two slots of two channels give the four readings.
  EXPECT_EQ(types, (std::vector<std::string>{"start", "reading", "reading", "reading", "reading",
                                             "stop"}));
}

}  // namespace
}  // namespace gm::e2e
