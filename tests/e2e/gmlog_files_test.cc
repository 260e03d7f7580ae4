// gmlog's log files end to end: one writer per log, nothing written over
// unasked, and every line of every format valid to that format's own
// readers (Python's json and csv, a real InfluxDB 1.x).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gmlog/log_formats.h"
#include "gmlog/log_reader.h"
#include "tests/support/built_program.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/influx_server.h"
#include "tests/support/temp_dir.h"

namespace gm::e2e {
namespace {

using gmlog::LogFormat;
using gmlog::ParsedLog;
using gmlog::Record;

std::string gmlog_bin() { return built_program("gmlog"); }

ParsedLog read_log(const std::string& path, LogFormat format) {
  return gmlog::parse_log(read_file(path), format);
}

std::vector<Record> of_type(const std::vector<Record>& records, const std::string& type) {
  std::vector<Record> chosen;
  for (const Record& r : records) {
    if (r["type"] == type) chosen.push_back(r);
  }
  return chosen;
}

// Equal, or where they part.
testing::AssertionResult same_bytes(const std::string& a, const std::string& b) {
  if (a == b) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return testing::AssertionFailure()
         << "sizes " << a.size() << " and " << b.size() << ", first difference at byte " << at
         << ": \"" << a.substr(at, 40) << "\" against \"" << b.substr(at, 40) << "\"";
}

// Waits (generously) until the log holds a reading.
bool wait_for_a_reading(const std::string& path) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    if (!of_type(read_log(path, LogFormat::kCsv).records, "reading").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Two runs onto one log: a first run logging to z.csv, then a second onto
// the same file, new and with --append. The second is refused before it
// touches a byte; the first's log stays one whole log.
TEST(GmlogFiles, ASecondRunOntoALogBeingWrittenIsRefusedAndTheFirstLogStaysWhole) {
  TempDir dir("gmlog-files");
  std::string log = dir.path("z.csv");
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t first = start_child(
      {gmlog_bin(), "--sim", "--interval=0.2", "--duration=120", "--output=" + log}, {}, null);
  close(null);
  ASSERT_TRUE(wait_for_a_reading(log));
  const std::string holder = ": in use by gmlog (pid " + std::to_string(first) +
                             "); let that run end, or give another --output\n";
  ChildResult again =
      run_child({gmlog_bin(), "--sim", "--interval=0.2", "--duration=1", "--output=" + log});
  ChildResult appended = run_child(
      {gmlog_bin(), "--sim", "--interval=0.2", "--duration=1", "--output=" + log, "--append"});
  ChildResult overwritten = run_child(
      {gmlog_bin(), "--sim", "--interval=0.2", "--duration=1", "--output=" + log, "--overwrite"});
  kill(first, SIGINT);
  EXPECT_EQ(wait_child(first), 130);

  EXPECT_EQ(again.status, 73);
  EXPECT_EQ(again.err, "gmlog: cannot create " + log + holder);
  EXPECT_EQ(appended.status, 73);
  EXPECT_EQ(appended.err, "gmlog: cannot open " + log + holder);
  EXPECT_EQ(overwritten.status, 73);
  EXPECT_EQ(overwritten.err, "gmlog: cannot create " + log + holder);

  ParsedLog parsed = read_log(log, LogFormat::kCsv);
  ASSERT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.cut_last_line);
  ASSERT_GE(parsed.records.size(), 3u);
  EXPECT_EQ(parsed.records.front()["type"], "start");
  EXPECT_EQ(of_type(parsed.records, "start").size(), 1u);
  ASSERT_EQ(of_type(parsed.records, "stop").size(), 1u);
  EXPECT_EQ(parsed.records.back()["reason"], "interrupted (SIGINT)");
  std::vector<Record> readings = of_type(parsed.records, "reading");
  for (std::size_t i = 0; i < readings.size(); ++i) EXPECT_EQ(readings[i]["seq"], i + 1);
}

// A device given as the output is no log of its own: two runs may write
// to /dev/null at once.
TEST(GmlogFiles, ADeviceAsTheOutputIsNotHeld) {
  TempDir dir("gmlog-files");
  std::string lines = dir.path("lines.txt");
  int out = open(lines.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  pid_t first = start_child(
      {gmlog_bin(), "--sim", "--interval=0.2", "--duration=120", "--output=/dev/null", "--plain"},
      {}, out);
  close(out);
  // Its first reading's line comes once the output is open.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_file(lines).empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ChildResult second =
      run_child({gmlog_bin(), "--sim", "--fast", "--count=1", "--output=/dev/null"});
  kill(first, SIGINT);
  EXPECT_EQ(wait_child(first), 130);
  EXPECT_FALSE(read_file(lines).empty());
  EXPECT_EQ(second.status, 0) << second.err;
}

// A log that is there is continued or kept: a new run onto it ends 73 and
// leaves every byte, unless --overwrite says to write over it. An empty
// file (made ready by hand, or by a run that wrote nothing) is taken.
TEST(GmlogFiles, ANewRunWritesOverAnExistingLogOnlyWithOverwrite) {
  TempDir dir("gmlog-files");
  std::string log = dir.path("z.csv");
  ASSERT_EQ(run_child({gmlog_bin(), "--sim", "--fast", "--count=2", "--output=" + log}).status, 0);
  const std::string before = read_file(log);

  ChildResult refused = run_child({gmlog_bin(), "--sim", "--fast", "--count=3", "--output=" + log});
  EXPECT_EQ(refused.status, 73);
  EXPECT_EQ(refused.err,
            "gmlog: " + log + " exists; continue it with --append or give another name\n");
  EXPECT_EQ(read_file(log), before);

  ChildResult replaced =
      run_child({gmlog_bin(), "--sim", "--fast", "--count=3", "--overwrite", "--output=" + log});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  ParsedLog parsed = read_log(log, LogFormat::kCsv);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(of_type(parsed.records, "start").size(), 1u);
  EXPECT_EQ(of_type(parsed.records, "reading").size(), 3u);

  std::string empty = dir.write("empty.csv", "");
  EXPECT_EQ(run_child({gmlog_bin(), "--sim", "--fast", "--count=1", "--output=" + empty}).status,
            0);
  EXPECT_EQ(of_type(read_log(empty, LogFormat::kCsv).records, "reading").size(), 1u);

  ChildResult both =
      run_child({gmlog_bin(), "--sim", "--count=1", "--output=" + log, "--append", "--overwrite"});
  EXPECT_EQ(both.status, 64);
}

// A log from before format_version (its start record without it, padded
// with a line of blanks) is read and continued as it is: nothing is put
// in front of its bytes, its start record stays as it was. A log of a
// version newer than this gmlog knows is refused, not guessed at.
TEST(GmlogFiles, AnOlderLogIsContinuedInItsFormAndANewerOneRefused) {
  TempDir dir("gmlog-files");
  std::string log = dir.path("old.jsonl");
  ASSERT_EQ(run_child({gmlog_bin(), "--sim", "--fast", "--count=2", "--output=" + log}).status, 0);
  std::string text = read_file(log);
  const std::string version = "\"format_version\":4,";
  ASSERT_NE(text.find(version), std::string::npos);
  std::string older = text;
  older.erase(older.find(version), version.size());
  older.insert(older.find('\n') + 1, std::string(30, ' ') + "\n");
  write_file(log, older);

  ChildResult appended =
      run_child({gmlog_bin(), "--sim", "--fast", "--count=2", "--output=" + log, "--append"});
  EXPECT_EQ(appended.status, 0) << appended.err;
  std::string after = read_file(log);
  EXPECT_EQ(after.substr(0, older.size()), older);
  ParsedLog parsed = read_log(log, LogFormat::kJsonl);
  ASSERT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.records.front().contains("format_version"));
  EXPECT_EQ(of_type(parsed.records, "reading").size(), 4u);
  EXPECT_EQ(of_type(parsed.records, "stop").size(), 2u);

  std::string newer = text;
  newer.replace(newer.find(version), version.size(), "\"format_version\":5,");
  std::string newer_log = dir.write("newer.jsonl", newer);
  ChildResult refused =
      run_child({gmlog_bin(), "--sim", "--fast", "--count=2", "--output=" + newer_log, "--append"});
  EXPECT_EQ(refused.status, 65);
  EXPECT_EQ(refused.err, "gmlog: " + newer_log +
                             ":1: a log of format version 5, newer than this gmlog reads "
                             "(4); read it with a newer gmlog\n");
  EXPECT_EQ(read_file(newer_log), newer);
}

// A log of every kind of record in each format, written by gmlog itself:
// a start record, readings of two channels, an alarm event, the gap of a
// meter that went silent and the stop of that run, then a run appended
// to it (its resume event, readings, alarm, stop). Long enough to cross
// several pages of the file, so the padding between pages is in it.
class GmlogEveryFormat : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("gmlog-files");
    std::string meter =
        dir_->write("meter.toml", kMeter + std::string("[faults]\nsilent_from = 200\n"));
    std::vector<pid_t> runs;
    for (const char* format : kFormats) {
      runs.push_back(
          start_child({gmlog_bin(), "--sim=" + meter, "--channels=1,2", "--fast", "--count=150",
                       "--limit=1:0:500", "--reconnect=0", "--output=" + path(format)},
                      {}, quiet()));
    }
    // The meter went silent after 200 commands: the gap and status 2.
    for (pid_t run : runs) first_statuses_.push_back(wait_child(run));
    dir_->write("meter.toml", kMeter);
    for (const char* format : kFormats) {
      append_statuses_.push_back(
          run_child({gmlog_bin(), "--sim=" + meter, "--channels=1,2", "--fast", "--count=20",
                     "--limit=1:0:500", "--reconnect=0", "--output=" + path(format), "--append"})
              .status);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string path(const std::string& format) { return dir_->path("every." + format); }

  static int quiet() {
    static int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return null;
  }

  // One channel at 1000 G (beyond the limit of 500), one at -250 G.
  static constexpr const char* kMeter = R"([[channel]]
field = { constant = 1000.0, noise = 0.5 }
[channel.probe]
[[channel]]
field = { constant = -250.0, noise = 0.2 }
[channel.probe]
)";
  static constexpr const char* kFormats[] = {"csv", "tsv", "jsonl", "influx"};

  static TempDir* dir_;
  static std::vector<int> first_statuses_;
  static std::vector<int> append_statuses_;
};

TempDir* GmlogEveryFormat::dir_ = nullptr;
std::vector<int> GmlogEveryFormat::first_statuses_;
std::vector<int> GmlogEveryFormat::append_statuses_;

TEST_F(GmlogEveryFormat, TheLogsHoldEveryKindOfRecordAndCrossPages) {
  EXPECT_EQ(first_statuses_, (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(append_statuses_, (std::vector<int>{0, 0, 0, 0}));
  ParsedLog log = read_log(path("jsonl"), LogFormat::kJsonl);
  ASSERT_EQ(log.error, "");
  std::vector<std::string> kinds;
  for (const Record& r : log.records) {
    if (r["type"] != "reading")
      kinds.push_back(r["type"].get<std::string>() + " " + r.value("kind", ""));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"start ", "event alarm_enter", "gap ", "stop ",
                                             "event resume", "event alarm_enter", "stop "}));
  EXPECT_EQ(log.records.front()["format_version"], 4);
  for (const char* format : kFormats) EXPECT_GT(read_file(path(format)).size(), 5 * 4096u);
}

// Each line as a strict reader of the format takes it: Python's json.loads
// of every jsonl line an object; csv and tsv lines "#" comments, the rest
// rows of the 16 columns to Python's strict csv reader (RFC 4180) and to
// a split at tabs.
TEST_F(GmlogEveryFormat, EveryLineIsValidToTheFormatsOwnReaders) {
  const char* script = R"(import csv, json, sys
kind, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
assert data.endswith(b'\n'), 'no line end at the end'
if kind == 'jsonl':
    for n, line in enumerate(data.split(b'\n')[:-1], 1):
        assert isinstance(json.loads(line), dict), n
elif kind == 'csv':
    lines = open(path, newline='', encoding='utf-8')
    rows = csv.reader((l for l in lines if not l.startswith('#')), strict=True)
    for n, row in enumerate(rows, 1):
        assert len(row) == 16, (n, row)
else:
    for n, line in enumerate(data.decode('utf-8').split('\n')[:-1], 1):
        assert line.startswith('#') or len(line.split('\t')) == 16, (n, line)
print('ok')
)";
  for (const char* format : {"csv", "tsv", "jsonl"}) {
    SCOPED_TRACE(format);
    ChildResult r = run_child({"python3", "-c", script, format, path(format)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
  }
}

// A kill can cut a write where it crosses a page of the file (every 4096
// bytes): what is left there is whole records, then at most a tail of
// padding (blanks, or a "#" comment) without its line end. Cut at each
// page boundary of each log, every record before the cut reads back and
// none is cut.
TEST_F(GmlogEveryFormat, AKillAtAPageBoundaryCutsNoRecord) {
  const LogFormat forms[] = {LogFormat::kCsv, LogFormat::kTsv, LogFormat::kJsonl,
                             LogFormat::kInflux};
  for (std::size_t f = 0; f < 4; ++f) {
    SCOPED_TRACE(kFormats[f]);
    const std::string whole = read_file(path(kFormats[f]));
    ParsedLog all = gmlog::parse_log(whole, forms[f]);
    ASSERT_EQ(all.error, "");
    for (std::size_t cut = 4096; cut < whole.size(); cut += 4096) {
      SCOPED_TRACE(cut);
      std::string left = whole.substr(0, cut);
      std::string tail = left.substr(left.rfind('\n') + 1);
      std::size_t body = !tail.empty() && tail[0] == '#' && forms[f] != LogFormat::kJsonl ? 1 : 0;
      EXPECT_EQ(tail.find_first_not_of(' ', body), std::string::npos)
          << "cut in \"" << tail << "\"";
      ParsedLog log = gmlog::parse_log(left, forms[f]);
      ASSERT_EQ(log.error, "");
      ASSERT_LE(log.records.size(), all.records.size());
      EXPECT_TRUE(std::equal(log.records.begin(), log.records.end(), all.records.begin()));
    }
  }
}

// convert into any other format and back gives the log gmlog wrote, byte
// for byte, padding and all.
TEST_F(GmlogEveryFormat, ConvertIntoEveryOtherFormatAndBackGivesTheSameBytes) {
  for (const char* from : kFormats) {
    const std::string original = read_file(path(from));
    for (const char* to : kFormats) {
      SCOPED_TRACE(std::string(from) + " to " + to);
      std::string there = dir_->path(std::string("there-") + from + "." + to);
      std::string back = dir_->path(std::string("back-") + from + "-" + to + "." + from);
      ChildResult a = run_child(
          {gmlog_bin(), "convert", path(from), "--format=" + std::string(to), "--output=" + there});
      ASSERT_EQ(a.status, 0) << a.err;
      ChildResult b = run_child(
          {gmlog_bin(), "convert", there, "--format=" + std::string(from), "--output=" + back});
      ASSERT_EQ(b.status, 0) << b.err;
      EXPECT_TRUE(same_bytes(read_file(back), original));
    }
  }
}

// The line-protocol log as InfluxDB takes it: posted whole, padding and
// all, to /write, then every reading asked back with each field it had,
// and every other record as its "record" string (events in gmlog_event,
// start, gap and stop in gmlog_run by their kind).
TEST_F(GmlogEveryFormat, InfluxDbTakesTheLineProtocolLogWholeWithEveryField) {
  InfluxServer& server = InfluxServer::shared();
  if (!server.running() && without_influx_allowed()) GTEST_SKIP() << server.error();
  ASSERT_TRUE(server.running()) << server.error();
  ASSERT_TRUE(server.create_database("gmlog_e2e")) << server.error();
  const std::string lines = read_file(path("influx"));
  ASSERT_NE(lines.find("\n#   "), std::string::npos) << "no padding to post";
  HttpReply written = server.post("/write?db=gmlog_e2e&precision=ns", lines);
  ASSERT_EQ(written.status, 204) << written.body;

  ParsedLog log = read_log(path("influx"), LogFormat::kInflux);
  ASSERT_EQ(log.error, "");
  HttpReply answer = server.get("/query?db=gmlog_e2e&epoch=ns&q=" +
                                url_encoded("SELECT * FROM gmlog ORDER BY time"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  Record series = Record::parse(answer.body)["results"][0]["series"][0];
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < series["columns"].size(); ++i) column[series["columns"][i]] = i;
  std::map<std::uint64_t, Record> points;  // by seq
  for (const Record& row : series["values"]) points[row[column["seq"]]] = row;
  std::vector<Record> readings = of_type(log.records, "reading");
  ASSERT_EQ(points.size(), readings.size());
  for (const Record& r : readings) {
    SCOPED_TRACE(r.dump());
    const Record& p = points[r["seq"].get<std::uint64_t>()];
    EXPECT_EQ(p[column["channel"]], r["channel"].dump());  // a tag: text
    const Record& start = log.records.front();
    EXPECT_EQ(p[column["meter"]],
              start["host"].get<std::string>() + ":" + start["device"].get<std::string>());
    for (const char* field : {"channel_seq", "t", "round_trip", "raw", "value", "unit", "status"})
      EXPECT_EQ(p[column[field]], r[field]) << field;
    auto utc = gmlog::parse_utc_text(r["utc"].get<std::string>());
    ASSERT_TRUE(utc);
    EXPECT_EQ(
        p[column["time"]].get<std::int64_t>(),
        std::chrono::duration_cast<std::chrono::nanoseconds>(utc->time_since_epoch()).count());
  }
  for (const char* type : {"start", "gap", "event", "stop"}) {
    SCOPED_TRACE(type);
    std::string from = std::string(type) == "event"
                           ? "gmlog_event"
                           : "gmlog_run WHERE kind = '" + std::string(type) + "'";
    HttpReply r = server.get("/query?db=gmlog_e2e&q=" +
                             url_encoded("SELECT record FROM " + from + " ORDER BY time"));
    ASSERT_EQ(r.status, 200) << r.body;
    Record records = Record::parse(r.body)["results"][0]["series"][0];
    std::vector<Record> kept;
    for (const Record& row : records["values"])
      kept.push_back(Record::parse(row[1].get<std::string>()));
    EXPECT_EQ(kept, of_type(log.records, type));
  }

  // Where one byte of a page was left, the comment runs on over the next
  // page: 4097 bytes of "#" and blanks before the point.
  std::size_t reading = lines.find("\ngmlog,") + 1;
  std::string point = lines.substr(reading, lines.find('\n', reading) + 1 - reading);
  std::string padded = gmlog::page_padded(point, LogFormat::kInflux, 4095);
  ASSERT_EQ(padded.size(), 4097 + point.size());
  ASSERT_TRUE(server.create_database("gmlog_e2e_one")) << server.error();
  HttpReply one = server.post("/write?db=gmlog_e2e_one&precision=ns", padded);
  ASSERT_EQ(one.status, 204) << one.body;
  HttpReply count = server.query("gmlog_e2e_one", "SELECT count(seq) FROM gmlog");
  EXPECT_NE(count.body.find("[\"1970-01-01T00:00:00Z\",1]"), std::string::npos) << count.body;
}

}  // namespace
}  // namespace gm::e2e
