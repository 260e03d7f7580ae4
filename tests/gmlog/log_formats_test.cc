// The four forms of a log hold the same records: each reads back what it
// wrote, converts into every other and back value for value, and a line
// cut by a kill leaves every record before it.
#include "gmlog/log_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gmlog/log_reader.h"

namespace gm::gmlog {
namespace {

const LogFormat kFormats[] = {LogFormat::kCsv, LogFormat::kTsv, LogFormat::kJsonl,
                              LogFormat::kInflux};

// A small log with every kind of record and the texts that need escaping:
// a reply with a comma, a quote, a tab, ESC and a byte above 0x7F, a line
// end in a detail, a device name with a blank.
std::vector<Record> every_kind_of_record() {
  return {
      Record::parse(R"r({"type":"start","program":"gmlog","version":"1.0.0",
        "command":"gmlog --device='/dev/my port' --channels=1,2","device":"/dev/my port",
        "line":"9600,8N1","channels":[{"channel":1,"mode":2,"range":"as set","peak":"as set"}],
        "interval":0.5,"unit":"mT","utc":"2027-01-02T13:00:00.000001Z","host":"bench 3"})r"),
      Record::parse(R"r({"type":"reading","seq":1,"channel":1,"channel_seq":1,
        "utc":"2027-01-02T13:00:00.000101Z","t":0.0001,"round_trip":0.026,"raw":"+1000.00",
        "value":100.0,"unit":"mT","status":"ok"})r"),
      Record::parse(R"r({"type":"reading","seq":2,"channel":2,"channel_seq":1,
        "utc":"2027-01-02T13:00:00.500000Z","t":0.5,"round_trip":0.25,
        "raw":"1,\"2\t\u001b\u00e9","value":null,"unit":"mT","status":"failed"})r"),
      Record::parse(R"r({"type":"reading","seq":3,"channel":1,"channel_seq":2,
        "utc":"2027-01-02T13:00:01.000000Z","t":1.0,"round_trip":0.026,"raw":"NO PROBE",
        "value":null,"unit":"mT","status":"no_probe"})r"),
      Record::parse(
          R"r({"type":"gap","channel":null,"utc":"2027-01-02T13:00:01.500000Z",
        "t":1.5,"end_utc":"2027-01-02T13:00:09.250000Z","end_t":9.25,"reason":"device lost"})r"),
      Record::parse(
          R"r({"type":"event","channel":2,"utc":"2027-01-02T13:00:09.500000Z","t":9.5,
        "kind":"mark","detail":"point 3\nby the door"})r"),
      Record::parse(R"r({"type":"stop","utc":"2027-01-02T13:00:10.000000Z","t":10.0,
        "reason":"interrupted (SIGINT)","exit_status":130,"readings":3,"failed":1,"overruns":0,
        "gap_seconds":7.75,"achieved_rate":0.1,"min_interval":0.5,"max_interval":0.5,
        "statistics":[{"channel":1,"count":1,"min":100.0,"max":100.0,"mean":100.0,
        "stddev":0.0,"peak_to_peak":0.0}]})r"),
      // A log continued by --append: a resume event (of every channel, as
      // logs of version 3 and older name it), more readings, a second stop.
      Record::parse(R"r({"type":"event","channel":"all","utc":"2027-01-03T08:00:00.000000Z",
        "t":0.0,"kind":"resume","detail":"appended"})r"),
      Record::parse(R"r({"type":"reading","seq":4,"channel":1,"channel_seq":3,
        "utc":"2027-01-03T08:00:00.100000Z","t":0.1,"round_trip":0.026,"raw":"   -0.03",
        "value":-0.003,"unit":"mT","status":"ok"})r"),
      // Since version 4 a gap or event has the seq of the reading before it.
      Record::parse(R"r({"type":"event","seq":4,"channel":1,"channel_seq":3,
        "utc":"2027-01-03T08:00:00.200000Z","t":0.2,"kind":"mark","detail":"1"})r"),
      Record::parse(R"r({"type":"stop","utc":"2027-01-03T08:00:01.000000Z","t":1.0,
        "reason":"count reached","exit_status":0,"readings":1,"failed":0,"overruns":2,
        "gap_seconds":0.0,"achieved_rate":1.0,"min_interval":0.0,"max_interval":0.0,
        "statistics":[]})r"),
  };
}

std::string text_of(const std::vector<Record>& records, LogFormat format) {
  std::string text;
  for (const Record& r : records) text += format_record(r, format, records.front());
  return text;
}

std::string dumped(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) text += r.dump() + "\n";
  return text;
}

TEST(LogFormats, EveryFormConvertsIntoEveryOtherAndBackExactly) {
  const std::vector<Record> records = every_kind_of_record();
  for (LogFormat from : kFormats) {
    ParsedLog first = parse_log(text_of(records, from), from);
    SCOPED_TRACE(format_name(from));
    ASSERT_EQ(first.error, "");
    EXPECT_FALSE(first.cut_last_line);
    EXPECT_EQ(dumped(first.records), dumped(records));
    for (LogFormat to : kFormats) {
      SCOPED_TRACE(format_name(to));
      std::string converted = text_of(first.records, to);
      ParsedLog second = parse_log(converted, to);
      ASSERT_EQ(second.error, "");
      EXPECT_EQ(dumped(second.records), dumped(records));
      EXPECT_EQ(sniff_format(converted), to);
    }
  }
}

TEST(LogFormats, CsvIsRfc4180WithTheStartRecordAsHashLines) {
  std::vector<Record> records = every_kind_of_record();
  std::string text = text_of({records[0], records[1], records[2], records[6]}, LogFormat::kCsv);
  // Written by hand: "#" lines, the header row, then the rows; the cell with
  // a quote and a comma in quotes with the quote doubled (RFC 4180 2.6, 2.7).
  const std::string expected =
      "# gmlog field log\n"
      "# program: gmlog\n"
      "# version: 1.0.0\n"
      "# command: gmlog --device='/dev/my port' --channels=1,2\n"
      "# device: /dev/my port\n"
      "# line: 9600,8N1\n"
      "# channels: [{\"channel\":1,\"mode\":2,\"range\":\"as set\",\"peak\":\"as set\"}]\n"
      "# interval: 0.5\n"
      "# unit: mT\n"
      "# utc: 2027-01-02T13:00:00.000001Z\n"
      "# host: bench 3\n"
      "type,seq,channel,channel_seq,utc,t,round_trip,raw,value,unit,status,end_utc,end_t,reason,"
      "kind,detail\n"
      "reading,1,1,1,2027-01-02T13:00:00.000101Z,0.0001,0.026,+1000.00,100.0,mT,ok,,,,,\n"
      "reading,2,2,1,2027-01-02T13:00:00.500000Z,0.5,0.25,\"1,\"\"2\t\x1b\xc3\xa9\",,mT,failed,,,,,"
      "\n"
      "# stop utc: 2027-01-02T13:00:10.000000Z\n"
      "# stop t: 10.0\n"
      "# stop reason: interrupted (SIGINT)\n"
      "# stop exit_status: 130\n"
      "# stop readings: 3\n"
      "# stop failed: 1\n"
      "# stop overruns: 0\n"
      "# stop gap_seconds: 7.75\n"
      "# stop achieved_rate: 0.1\n"
      "# stop min_interval: 0.5\n"
      "# stop max_interval: 0.5\n"
      "# stop statistics: [{\"channel\":1,\"count\":1,\"min\":100.0,\"max\":100.0,\"mean\":100.0,"
      "\"stddev\":0.0,\"peak_to_peak\":0.0}]\n";
  EXPECT_EQ(text, expected);
}

// By hand: measurement, tags (blanks escaped; meter HOST:DEVICE without
// a "meter" in the start record), fields (integers with i, strings
// quoted), the UTC time in nanoseconds: 2027-01-02T13:00:00Z is
// 1798894800 s after 1970.
TEST(LogFormats, InfluxPointsAreTaggedForQueriesAndAnnotations) {
  std::vector<Record> records = every_kind_of_record();
  const Record& start = records[0];
  // The unit a tag: a run in G and one in mT are two series.
  EXPECT_EQ(format_record(records[1], LogFormat::kInflux, start),
            "gmlog,meter=bench\\ 3:/dev/my\\ port,channel=1,unit=mT seq=1i,channel_seq=1i,"
            "t=0.0001,round_trip=0.026,raw=\"+1000.00\",value=100.0,status=\"ok\" "
            "1798894800000101000\n");
  // A reading without a value has no value field.
  EXPECT_EQ(format_record(records[3], LogFormat::kInflux, start),
            "gmlog,meter=bench\\ 3:/dev/my\\ port,channel=1,unit=mT seq=3i,channel_seq=2i,t=1.0,"
            "round_trip=0.026,raw=\"NO PROBE\",status=\"no_probe\" 1798894801000000000\n");
  // An event: channel and kind tags, the detail a field (its line feed as
  // U+240A), the record whole.
  EXPECT_EQ(
      format_record(records[5], LogFormat::kInflux, start),
      "gmlog_event,meter=bench\\ 3:/dev/my\\ port,channel=2,kind=mark "
      "detail=\"point 3\xE2\x90\x8A"
      "by the door\","
      "record=\"{\\\"type\\\":\\\"event\\\",\\\"channel\\\":2,"
      "\\\"utc\\\":\\\"2027-01-02T13:00:09.500000Z\\\",\\\"t\\\":9.5,\\\"kind\\\":\\\"mark\\\","
      "\\\"detail\\\":\\\"point 3\\\\nby the door\\\"}\" 1798894809500000000\n");
  // A gap in gmlog_run: kind and channel tags, numbers as floats.
  EXPECT_EQ(format_record(records[4], LogFormat::kInflux, start),
            "gmlog_run,meter=bench\\ 3:/dev/my\\ port,kind=gap,channel=all t=1.5,"
            "end_utc=\"2027-01-02T13:00:09.250000Z\",end_t=9.25,reason=\"device lost\","
            "record=\"{\\\"type\\\":\\\"gap\\\",\\\"channel\\\":null,"
            "\\\"utc\\\":\\\"2027-01-02T13:00:01.500000Z\\\",\\\"t\\\":1.5,"
            "\\\"end_utc\\\":\\\"2027-01-02T13:00:09.250000Z\\\",\\\"end_t\\\":9.25,"
            "\\\"reason\\\":\\\"device lost\\\"}\" 1798894801500000000\n");
  // The start record behind the lines `influx -import` needs, its
  // settings as fields (the interval 0.5 s, lists as JSON text).
  std::string start_text = format_record(start, LogFormat::kInflux, start);
  EXPECT_TRUE(
      start_text.starts_with("# DML\n# CONTEXT-DATABASE: gmlog\n"
                             "gmlog_run,meter=bench\\ 3:/dev/my\\ port,kind=start "
                             "program=\"gmlog\",version=\"1.0.0\","))
      << start_text;
  EXPECT_NE(start_text.find(",interval=0.5,unit=\"mT\",host=\"bench 3\",record="),
            std::string::npos)
      << start_text;
  // A run id in the start record tags every point; a "meter" names it.
  Record named = start;
  named["meter"] = "magnet,A";
  named["run_id"] = "6f1c1e5e-6c2b-4a51-9a38-0c8b3b0c4d2e";
  EXPECT_TRUE(format_record(records[1], LogFormat::kInflux, named)
                  .starts_with("gmlog,meter=magnet\\,A,run=6f1c1e5e-6c2b-4a51-9a38-0c8b3b0c4d2e,"
                               "channel=1,unit=mT seq=1i,"));
}

// A log of version 2 (the unit a field, the other records under
// measurements of their own with the field "record" alone) still reads,
// to the records the current form holds.
TEST(LogFormats, AnInfluxLogOfTheOlderShapeStillReads) {
  const std::string older =
      "gmlog_start record=\"{\\\"type\\\":\\\"start\\\",\\\"device\\\":\\\"sim\\\","
      "\\\"unit\\\":\\\"G\\\",\\\"format_version\\\":2}\"\n"
      "gmlog,meter=sim,channel=1 seq=1i,channel_seq=1i,t=0.0,round_trip=0.026,raw=\"   +2.00\","
      "value=2.0,unit=\"G\",status=\"ok\" 1798894800000000000\n"
      "gmlog_event record=\"{\\\"type\\\":\\\"event\\\",\\\"channel\\\":1,"
      "\\\"utc\\\":\\\"2027-01-02T13:00:00.500000Z\\\",\\\"t\\\":0.5,\\\"kind\\\":\\\"mark\\\","
      "\\\"detail\\\":\\\"x\\\"}\" 1798894800500000000\n"
      "gmlog_stop record=\"{\\\"type\\\":\\\"stop\\\","
      "\\\"utc\\\":\\\"2027-01-02T13:00:01.000000Z\\\",\\\"reason\\\":\\\"count reached\\\"}\" "
      "1798894801000000000\n";
  ParsedLog old_log = parse_log(older, LogFormat::kInflux);
  ASSERT_EQ(old_log.error, "");
  ASSERT_EQ(old_log.records.size(), 4u);
  EXPECT_EQ(old_log.records[1]["unit"], "G");
  EXPECT_EQ(sniff_format(older), LogFormat::kInflux);
  std::string current = text_of(old_log.records, LogFormat::kInflux);
  EXPECT_EQ(sniff_format(current), LogFormat::kInflux);
  ParsedLog new_log = parse_log(current, LogFormat::kInflux);
  ASSERT_EQ(new_log.error, "");
  EXPECT_EQ(new_log.records, old_log.records);
}

TEST(LogFormats, ALineCutByAKillLeavesTheRecordsBeforeIt) {
  const std::vector<Record> records = every_kind_of_record();
  for (LogFormat format : kFormats) {
    SCOPED_TRACE(format_name(format));
    std::string whole = text_of({records.begin(), records.begin() + 2}, format);
    std::string next = format_record(records[2], format, records[0]);
    for (std::size_t cut = 1; cut < next.size(); ++cut) {
      ParsedLog log = parse_log(whole + next.substr(0, cut), format);
      SCOPED_TRACE(cut);
      ASSERT_EQ(log.error, "");
      EXPECT_TRUE(log.cut_last_line);
      EXPECT_EQ(dumped(log.records), dumped({records[0], records[1]}));
    }
  }
}

TEST(LogFormats, PaddingLinesOfLogsOfVersionOneAreSkipped) {
  // Before format_version, the writer padded with an empty line where one
  // byte was left, else blanks (jsonl) or "#" and blanks; such logs still
  // read as their records.
  const std::vector<Record> records = every_kind_of_record();
  for (LogFormat format : kFormats) {
    SCOPED_TRACE(format_name(format));
    bool jsonl = format == LogFormat::kJsonl;
    const std::string fillers[] = {"\n", jsonl ? "  \n" : "#\n",
                                   (jsonl ? " " : "#") + std::string(98, ' ') + "\n"};
    for (const std::string& filler : fillers) {
      std::string text;
      for (const Record& r : records) text += filler + format_record(r, format, records.front());
      ParsedLog log = parse_log(text, format);
      ASSERT_EQ(log.error, "") << filler.size();
      EXPECT_EQ(dumped(log.records), dumped(records)) << filler.size();
    }
  }
}

}  // namespace
}  // namespace gm::gmlog
