// The writing half of the log forms: where the padding between pages of
// the file goes and what it is, as the logger writes it to a file that
// ends anywhere in a page, and the cells that must be quoted.
#include <gtest/gtest.h>

#include <string>

#include "gmlog/field_logger.h"
#include "gmlog/log_formats.h"
#include "gmlog/log_reader.h"
#include "hosts/host_clock.h"
#include "meter/sim_line.h"

namespace gm::gmlog {
namespace {

// `n` bytes of a record's text, its line end last.
std::string text_of_size(std::size_t n) { return std::string(n - 1, 'x') + "\n"; }

// The rule, by hand: a record that fits in what is left of its page (4096
// bytes a page) goes there; one that does not starts the next page, behind
// a "#" line filling the rest (csv, tsv, influx) or blanks before it on
// its own line (jsonl). With one byte left no "#" line fits, and the
// comment runs on to the end of the next page: 1 + 4096 bytes.
TEST(LogWriter, ARecordThatWouldCrossAPageStartsTheNextOne) {
  const struct {
    std::uint64_t offset;      // where the file ends
    std::size_t size;          // the record's text
    std::size_t table_bytes;   // written before it in csv, tsv, influx
    std::size_t jsonl_blanks;  // written before it in jsonl
  } cases[] = {
      {4096 - 10, 10, 0, 0},          // fits exactly
      {4096 - 10, 11, 10, 10},        // one byte too long
      {4096 - 2, 2, 0, 0},            //
      {4096 - 2, 3, 2, 2},            // "#\n", or two blanks
      {4096 - 1, 1, 0, 0},            //
      {4096 - 1, 2, 1 + 4096, 1},     // one byte left: the comment runs on
      {0, 4096, 0, 0},                // a whole page from a page's start
      {4096, 100, 0, 0},              // at a page's start
      {5, 4096, 4091, 4091},          // a whole page, not from its start
      {100, 4097, 0, 0},              // longer than a page: no padding helps
      {3 * 4096 + 4000, 96, 0, 0},    // far into the file
      {3 * 4096 + 4000, 97, 96, 96},  //
  };
  for (const auto& c : cases) {
    const std::string text = text_of_size(c.size);
    SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.size));
    const std::string comment =
        c.table_bytes == 0 ? "" : "#" + std::string(c.table_bytes - 2, ' ') + "\n";
    for (LogFormat format : {LogFormat::kCsv, LogFormat::kTsv, LogFormat::kInflux})
      EXPECT_EQ(page_padded(text, format, c.offset), comment + text) << format_name(format);
    EXPECT_EQ(page_padded(text, LogFormat::kJsonl, c.offset),
              std::string(c.jsonl_blanks, ' ') + text);
  }
}

// Keeps what is appended, as a file would, from `offset` on.
class RecordsFrom : public RecordFile {
 public:
  explicit RecordsFrom(std::uint64_t offset) : offset_(offset) {}
  std::optional<OsError> append(std::string_view bytes) override {
    text += bytes;
    return std::nullopt;
  }
  std::optional<OsError> sync() override { return std::nullopt; }
  std::string name() const override { return "kept"; }
  std::optional<std::uint64_t> end_offset() const override { return offset_ + text.size(); }
  std::string text;

 private:
  std::uint64_t offset_;
};

// What the logger writes, one reading, to a file ending at `offset`.
std::string logged(LogFormat format, std::uint64_t offset) {
  NoTrace trace;
  SerialMeterLink link(meter::make_sim_line(host_clock(), meter::builtin_sample_instrument()),
                       LineFormat{}, std::chrono::milliseconds(100),
                       std::chrono::microseconds(1042), trace, host_clock());
  LogSettings settings;
  settings.fast = true;
  settings.count = 1;
  settings.format = format;
  settings.command_line = "gmlog --count=1";
  RecordsFrom file(offset);
  LogOutputs outputs;
  outputs.records = &file;
  FieldLogger logger(settings, link, std::move(outputs), host_clock());
  EXPECT_EQ(logger.run(), 0);
  return file.text;
}

// The logger's first record, the start record of k bytes, written to a
// file that ends 4096 - k, 4096 - (k - 1) bytes and one byte before a
// page's end: it goes where it fits and behind padding where it does not.
TEST(LogWriter, TheLoggerPadsItsRecordsAtTheFilesPages) {
  for (LogFormat format : {LogFormat::kCsv, LogFormat::kJsonl}) {
    SCOPED_TRACE(format_name(format));
    // The start record's size: in csv the "#" lines and the header row,
    // in jsonl its line; the same in every run (its times are of one width).
    std::string alone = logged(format, 0);
    std::size_t k = format == LogFormat::kCsv ? alone.find("\ntype,seq,") : alone.find('\n');
    k = format == LogFormat::kCsv ? alone.find('\n', k + 1) + 1 : k + 1;
    ASSERT_LT(k, 4096u);
    const std::string start = alone.substr(0, k);

    std::string fits = logged(format, 4096 - k);
    EXPECT_EQ(fits.substr(0, 16), start.substr(0, 16));
    EXPECT_EQ(fits.substr(k - 1, 1), "\n");

    std::string padded = logged(format, 4096 - (k - 1));
    std::string padding =
        format == LogFormat::kCsv ? "#" + std::string(k - 3, ' ') + "\n" : std::string(k - 1, ' ');
    EXPECT_EQ(padded.substr(0, padding.size()), padding);
    EXPECT_EQ(padded.substr(padding.size(), 16), start.substr(0, 16));

    std::string one_left = logged(format, 4095);
    padding = format == LogFormat::kCsv ? "#" + std::string(4095, ' ') + "\n" : " ";
    EXPECT_EQ(one_left.substr(0, padding.size()), padding);
    EXPECT_EQ(one_left.substr(padding.size(), 16), start.substr(0, 16));
  }
}

// RFC 4180 (2.6): a cell holding a line break is quoted, and a bare CR is
// a line break to most readers (Python's csv, spreadsheets). tsv escapes
// it as \r. Both read back as the CR.
TEST(LogWriter, ACellHoldingABareCrIsQuotedOrEscaped) {
  Record start = Record::parse(R"({"type":"start","program":"gmlog"})");
  Record event = Record::parse(R"({"type":"event","channel":2,"utc":"2027-01-02T13:00:09.500000Z",
      "t":9.5,"kind":"mark","detail":"door\rshut"})");
  EXPECT_EQ(format_record(event, LogFormat::kCsv, start),
            "event,,2,,2027-01-02T13:00:09.500000Z,9.5,,,,,,,,,mark,\"door\rshut\"\n");
  EXPECT_EQ(format_record(event, LogFormat::kTsv, start),
            "event\t\t2\t\t2027-01-02T13:00:09.500000Z\t9.5\t\t\t\t\t\t\t\t\tmark\tdoor\\rshut\n");
  for (LogFormat format : {LogFormat::kCsv, LogFormat::kTsv}) {
    ParsedLog log = parse_log(
        format_record(start, format, start) + format_record(event, format, start), format);
    ASSERT_EQ(log.error, "") << format_name(format);
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[1]["detail"], "door\rshut");
  }
}

// A reply can hold a line feed (line noise), and line protocol has no
// escape for one: InfluxDB would take it inside the quotes, but the point
// would span two lines and a line reader (gmlog's own) cut it. It is
// written as U+240A (the symbol for a line feed, UTF-8 E2 90 8A), one line,
// and read back as the line feed.
TEST(LogWriter, ALineFeedInAReplyStaysOnTheInfluxPointsLine) {
  Record start = Record::parse(R"({"type":"start","program":"gmlog","device":"sim"})");
  Record reading = Record::parse(R"({"type":"reading","seq":1,"channel":1,"channel_seq":1,
      "utc":"2027-01-02T13:00:00.000101Z","t":0.0001,"round_trip":0.25,"raw":"+1\n00","value":null,
      "unit":"G","status":"failed"})");
  // 2027-01-02T13:00:00Z is 1798894800 s after 1970.
  EXPECT_EQ(format_record(reading, LogFormat::kInflux, start),
            "gmlog,meter=sim,channel=1,unit=G seq=1i,channel_seq=1i,t=0.0001,round_trip=0.25,"
            "raw=\"+1\xE2\x90\x8A"
            "00\",status=\"failed\" 1798894800000101000\n");
  ParsedLog log = parse_log(format_record(start, LogFormat::kInflux, start) +
                                format_record(reading, LogFormat::kInflux, start),
                            LogFormat::kInflux);
  ASSERT_EQ(log.error, "");
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[1]["raw"], "+1\n00");
}

}  // namespace
}  // namespace gm::gmlog
