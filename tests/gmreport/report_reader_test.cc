// The reader against reports written by hand from the report format
// (tests/gmreport/report_text.h): what it reads back, and the exact line
// and words of what it refuses.
#include "gmreport/report_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gmreport/exit_status.h"
#include "tests/gmreport/report_text.h"
#include "tests/support/temp_dir.h"

namespace gm::gmreport {
namespace {

using test::ReportText;

// Section numbers of the format, counted from 0 here.
constexpr std::size_t kProbeLin = 0, kProbeFreq = 1, kChanFreq = 2, kChanMatch = 3, kChanRev = 4,
                      kChanLin1 = 5, kChanLin7 = 11;

// A refused text fails the test through a non-fatal EXPECT_TRUE that prints the reader's message.
// The empty Report returned then avoids dereferencing an optional that holds nothing, and the
// calling test carries on.
Report read(const std::string& text) {
  ReadResult result = parse_report(text, "r.dat");
  EXPECT_TRUE(result.report) << result.error.message();
  return result.report ? *result.report : Report{};
}

// The changed factors sit at the first or last pair of their sections, so a reader that is one
// pair or one section out shows up at a boundary. The serial 4294967295 is the largest 32-bit
// number; RefusedProbeLines tries the number after it.
TEST(ReportReader, FullReport) {
  ReportText text;
  text.channel('2')
      .date("DATE 12-01-2031   TIME 23:59")
      .probe("HALL-X", "4294967295")
      .factor(kProbeLin, 0, "6.553500")
      .factor(kProbeLin, 38, "0.000000")
      .factor(kProbeFreq, 15, "1.090100")
      .factor(kChanFreq, 40, "1.033500")
      .factor(kChanMatch, 6, "1.031250")
      .factor(kChanRev, 6, "0.999900")
      .factor(kChanLin1, 0, "1.001200")
      .factor(kChanLin7, 10, "123456.750000")
      .factor(kChanRev, 0, "-0.000001");
  Report r = read(text.text());
  EXPECT_EQ(r.file, "r.dat");
  EXPECT_EQ(r.channel, 2);
  EXPECT_EQ(r.when.iso(), "2031-12-01T23:59");
  EXPECT_EQ(r.probe_model, "HALL-X");
  EXPECT_EQ(r.probe_serial, "4294967295");
  EXPECT_EQ(channel_state(r), ChannelState::kProbe);

  // The pairs add up to 39 + 16 + 41 + 2 * 7 + 7 * 11 = 187. With the 3 header lines and 3 further
  // lines for each of the 12 sections (187 + 3 + 36) that makes the 226 lines of a report.
  const std::size_t pairs[] = {39, 16, 41, 7, 7, 11, 11, 11, 11, 11, 11, 11};
  for (std::size_t t = 0; t < kTableCount; ++t) EXPECT_EQ(r.tables[t].size(), pairs[t]) << t;
  // First and last nominal values of some sections, as the format lists them.
  EXPECT_EQ(r.tables[kProbeLin][0].nominal, 30000);
  // Pair 19 is the middle of the 39, with 19 pairs on either side, so the nominal values run from
  // positive through 0 to negative.
  EXPECT_EQ(r.tables[kProbeLin][19].nominal, 0);
  EXPECT_EQ(r.tables[kProbeLin][38].nominal, -30000);
  EXPECT_EQ(r.tables[kChanFreq][40].nominal, 75000);
  EXPECT_EQ(r.tables[kChanRev][6].nominal, -3000000);
  // 0.3 has no exact binary form, so this comparison allows a few units in the last place; the
  // nominal values checked with EXPECT_EQ are whole numbers.
  EXPECT_DOUBLE_EQ(r.tables[kChanLin1][0].nominal, 0.3);
  EXPECT_EQ(r.tables[kChanLin7][10].nominal, 3300000);

  // Compared without a tolerance: the reader must arrive at the same double as the literal does.
  // The digits are kept as text beside the value, so trailing zeros survive.
  EXPECT_EQ(r.tables[kProbeLin][0].factor.value, 6.5535);
  EXPECT_EQ(r.tables[kProbeLin][0].factor.text, "6.553500");
  // Pair 1 was never set, so it keeps the 1.000000 that ReportText gives by default; a change to
  // pair 0 must not spill into it.
  EXPECT_EQ(r.tables[kProbeLin][1].factor.value, 1.0);
  EXPECT_EQ(r.tables[kProbeLin][38].factor.value, 0.0);
  EXPECT_EQ(r.tables[kChanMatch][6].factor.value, 1.03125);
  EXPECT_EQ(r.tables[kChanLin7][10].factor.value, 123456.75);
  EXPECT_EQ(r.tables[kChanRev][0].factor.value, -0.000001);
  EXPECT_FALSE(r.holds_defaults(kChanRev));
  EXPECT_TRUE(r.holds_defaults(6));  // 30G linearity: untouched
}

TEST(ReportReader, ChannelStates) {
  // An absent channel: the absent-probe texts and every built-in factor.
  Report absent = read(ReportText().channel('3').no_probe().text());
  // With the absent-probe texts, the factors decide the state: all at their defaults means absent,
  // while the single changed matching factor of the next report turns the same texts into
  // kNoProbe.
  EXPECT_EQ(channel_state(absent), ChannelState::kAbsent);
  EXPECT_FALSE(absent.probe_connected());
  EXPECT_EQ(absent.probe_model, "no probe connected");
  // The serial is the one blank that stands in the file after "PROBE SERIAL: ", kept as it is and
  // not trimmed to an empty string.
  EXPECT_EQ(absent.probe_serial, " ");

  // A channel without a probe: the same texts, meter factors from its EEPROM.
  Report no_probe = read(ReportText().no_probe().factor(kChanMatch, 0, "1.000860").text());
  EXPECT_EQ(channel_state(no_probe), ChannelState::kNoProbe);
  EXPECT_TRUE(no_probe.holds_defaults(kProbeLin));
  EXPECT_TRUE(no_probe.holds_defaults(kProbeFreq));

  // Layout word 1170: matching and frequency read, reversibility and
  // linearity at their defaults; a probe whose factors are all 1.0 is
  // still a probe.
  Report old_layout =
      read(ReportText().factor(kChanMatch, 4, "0.998280").factor(kChanFreq, 0, "0.999900").text());
  EXPECT_EQ(channel_state(old_layout), ChannelState::kProbe);
  EXPECT_FALSE(old_layout.holds_defaults(kChanMatch));
  // Sections 4 to 11 are checked, reversibility and the seven linearity ranges; the changed
  // factors are in sections 2 and 3 and must not affect these.
  for (std::size_t t = kChanRev; t <= kChanLin7; ++t) EXPECT_TRUE(old_layout.holds_defaults(t));

  // A probe whose model began with a zero byte: an empty model text.
  Report empty_model = read(ReportText().probe("", "0").text());
  EXPECT_EQ(empty_model.probe_model, "");
  // Neither the empty model nor the serial 0 makes this a channel without a probe; that takes the
  // "no probe connected" text.
  EXPECT_EQ(channel_state(empty_model), ChannelState::kProbe);
}

// 29 February exists in the years of the Gregorian calendar that divide
// by 4, except the centuries that do not divide by 400.
TEST(ReportReader, LeapDaysFollowTheGregorianCalendar) {
  // 1900 divides by 4 and by 100 but not by 400, so it has no 29 February, while 2000 = 5 * 400
  // has one. 02-28-1900 shows that the year 1900 itself is accepted, and 02-30-2000 that a leap
  // year still stops at day 29.
  const struct {
    const char* date;
    bool exists;
  } cases[] = {
      {"DATE 02-29-2000   TIME 09:05", true},  {"DATE 02-29-2400   TIME 09:05", true},
      {"DATE 02-29-1996   TIME 09:05", true},  {"DATE 02-29-1900   TIME 09:05", false},
      {"DATE 02-29-2100   TIME 09:05", false}, {"DATE 02-29-1991   TIME 09:05", false},
      {"DATE 02-28-1900   TIME 09:05", true},  {"DATE 02-30-2000   TIME 09:05", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    ReadResult result = parse_report(ReportText().date(c.date).text(), "f.dat");
    EXPECT_EQ(result.report.has_value(), c.exists) << result.error.message();
  }
}

// Non-finite factors are accepted as data, with or without a sign, and do not make the reader
// refuse the report.
TEST(ReportReader, NonFiniteFactors) {
  Report r = read(ReportText()
                      .factor(kChanFreq, 0, "nan")
                      .factor(kChanFreq, 1, "-nan")
                      .factor(kChanFreq, 2, "inf")
                      .factor(kChanFreq, 3, "-inf")
                      .text());
  const auto& f = r.tables[kChanFreq];
  // A NaN compares unequal even to itself, so EXPECT_EQ cannot be used here; the infinities below
  // do compare equal to INFINITY and its negative.
  EXPECT_TRUE(std::isnan(f[0].factor.value));
  EXPECT_TRUE(std::isnan(f[1].factor.value));
  EXPECT_EQ(f[2].factor.value, INFINITY);
  EXPECT_EQ(f[3].factor.value, -INFINITY);
  EXPECT_EQ(f[3].factor.text, "-inf");
  EXPECT_FALSE(f[0].factor.finite());
  // Pair 4 was left at 1.000000, which shows that finite() is decided per factor and not for the
  // whole section.
  EXPECT_TRUE(f[4].factor.finite());
}

TEST(ReportReader, LfLineEndsReadTheSameAndAreMarked) {
  ReportText text;
  text.factor(kProbeLin, 0, "0.998100");
  ReadResult crlf = parse_report(text.text(), "a.dat");
  // The same lines joined with a bare LF: only the line ends differ between the two texts, so the
  // flag must come from them.
  ReadResult lf = parse_report(text.text("\n"), "a.dat");
  // This has to be an ASSERT, because the lines below dereference lf.report.
  ASSERT_TRUE(crlf.report && lf.report) << lf.error.message();
  EXPECT_FALSE(crlf.lf_line_ends);
  EXPECT_TRUE(lf.lf_line_ends);
  EXPECT_EQ(lf.report->tables[kProbeLin][0].factor.text, "0.998100");
  EXPECT_EQ(lf.report->probe_serial, "1042387");
  EXPECT_EQ(lf_warning("a.dat"),
            "a.dat: lines end in LF, not CR LF (the report passed through another tool); read "
            "anyway");
}

// A report with line `number` (from 1) replaced.
std::string with_line(std::size_t number, const std::string& line) {
  // Starts from the default report, so the replaced line is the only thing wrong with it. `number`
  // must be from 1 to 226: 0 would wrap round to a huge index.
  std::vector<std::string> lines = ReportText().lines();
  lines[number - 1] = line;
  return test::join_lines(lines);
}

// Each line kept is followed by its CR LF, so the text stops between two lines and the reader
// meets the end of file at line count + 1.
std::string first_lines(std::size_t count) {
  std::vector<std::string> lines = ReportText().lines();
  lines.resize(count);
  return test::join_lines(lines);
}

TEST(ReportReader, RefusesWhatIsNotAReport) {
  std::string good = ReportText().text();
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty file", "",
       "f.dat:1: not a channel report: expected \"GAUSSMETER CHANNEL-\" and a channel digit 1 to "
       "3, found end of file"},
      {"truncated after line 100", first_lines(100),
       "f.dat:101: not a channel report: expected pair 34 of \"METER FREQUENCY FACTORS\": \" "
       "30000.0\", one blank and a factor with six decimals, found end of file"},
      {"last line end missing", good.substr(0, good.size() - 2),
       "f.dat:226: not a channel report: expected a line end after pair 11 of \"METER "
       "LINEARITY FACTORS - 3MG RANGE\": \"3300000.0\", one blank and a factor with six "
       "decimals, found end of file"},
      {"wrong title", with_line(47, "PROBE FREQUENCY FACTOR"),
       "f.dat:47: not a channel report: expected the title \"PROBE FREQUENCY FACTORS\", found "
       "\"PROBE FREQUENCY FACTOR\""},
      {"broken number", with_line(7, " 30000.0 1.0000x0"),
       "f.dat:7: not a channel report: expected pair 1 of \"PROBE LINEARITY FACTORS\": \" "
       "30000.0\", one blank and a factor with six decimals, found \" 30000.0 1.0000x0\""},
      {"five decimals", with_line(8, " 27000.0 1.00000"),
       "f.dat:8: not a channel report: expected pair 2 of \"PROBE LINEARITY FACTORS\": \" "
       "27000.0\", one blank and a factor with six decimals, found \" 27000.0 1.00000\""},
      {"wrong nominal", with_line(9, " 23000.0 1.000000"),
       "f.dat:9: not a channel report: expected pair 3 of \"PROBE LINEARITY FACTORS\": \" "
       "24000.0\", one blank and a factor with six decimals, found \" 23000.0 1.000000\""},
      {"channel 4", with_line(1, "GAUSSMETER CHANNEL-4"),
       "f.dat:1: not a channel report: expected \"GAUSSMETER CHANNEL-\" and a channel digit 1 to "
       "3, found \"GAUSSMETER CHANNEL-4\""},
      {"no such day", with_line(2, "DATE 02-29-1990   TIME 09:05"),
       "f.dat:2: not a channel report: expected \"DATE MM-DD-YYYY   TIME HH:MM\" with a real date "
       "and time, found \"DATE 02-29-1990   TIME 09:05\""},
      {"model of 13 characters", with_line(3, "PROBE MODEL: ABCDEFGHIJKLM  PROBE SERIAL: 5"),
       "f.dat:3: not a channel report: expected \"PROBE MODEL: \", a model of up to 12 "
       "characters, \"  PROBE SERIAL: \" and its serial number, or \"PROBE MODEL: no probe "
       "connected  PROBE SERIAL:  \", found \"PROBE MODEL: ABCDEFGHIJKLM  PROBE SERIAL: 5\""},
      {"blank between empty line and title", with_line(4, " "),
       "f.dat:4: not a channel report: expected an empty line after the probe line, found "
       "\" \""},
      {"a line after the last", good + "\x1A",
       "f.dat:227: not a channel report: expected the end of the report after line 226, found "
       "\"\\x1A\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult result = parse_report(c.text, "f.dat");
    EXPECT_FALSE(result.report);
    EXPECT_EQ(result.error.exit_status, kExitNotReport);
    // The whole message is compared, which pins the file name, the line, what was expected and
    // what was found.
    EXPECT_EQ(result.error.message(), c.message);
  }
}

TEST(ReportReader, RefusedProbeLines) {
  // 4294967296 is 2^32, one more than the serial FullReport accepts. A single 0 is a valid serial
  // in ChannelStates, so only a zero in front of other digits is refused.
  const char* lines[] = {
      "PROBE MODEL: HPT-4812A  PROBE SERIAL: 01042387",     // leading zero
      "PROBE MODEL: HPT-4812A  PROBE SERIAL: 4294967296",   // more than 32 bits
      "PROBE MODEL: HPT-4812A  PROBE SERIAL:  ",            // a probe without a serial
      "PROBE MODEL: no probe connected  PROBE SERIAL: 12",  // no probe, yet a serial
      "PROBE MODEL: HPT-4812A PROBE SERIAL: 12",            // one blank before SERIAL
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    ReadResult result = parse_report(with_line(3, line), "f.dat");
    EXPECT_FALSE(result.report);
    EXPECT_EQ(result.error.line, 3);
  }
}

TEST(ReportReader, ControlBytesInWhatWasFoundAreShownAsEscapes) {
  // ESC [2J clears the screen of many terminals, so a message must not carry it raw. join_lines
  // adds CR LF after the CR given here; only that last pair ends the line, and the extra CR counts
  // as part of what was found.
  ReadResult result = parse_report(with_line(5, "PROBE\x1B[2J LINEARITY\tFACTORS\r"), "f.dat");
  ASSERT_FALSE(result.report);
  // The doubled backslashes stand for single ones: the reader's text holds the characters \x1B,
  // not the ESC byte.
  EXPECT_EQ(result.error.found, "\"PROBE\\x1B[2J LINEARITY\\tFACTORS\\r\"");
}

TEST(ReportReader, Files) {
  TempDir dir("gmreport-reader");
  std::string path = dir.write("one.dat", ReportText().text());
  ReadResult good = read_report_file(path);
  ASSERT_TRUE(good.report) << good.error.message();
  EXPECT_EQ(good.report->file, path);
  // The bytes read come back unchanged beside the parsed report, CR LF included.
  EXPECT_EQ(good.bytes, ReportText().text());

  ReadResult missing = read_report_file(dir.path("none.dat"));
  EXPECT_FALSE(missing.report);
  EXPECT_EQ(missing.error.exit_status, kExitNoInput);
  EXPECT_EQ(missing.error.message(),
            "cannot open " + dir.path("none.dat") + ": No such file or directory");

  // On Linux a directory can be opened for reading and only the read fails, hence "cannot read"
  // here and "cannot open" for the missing file. Both give kExitNoInput, not kExitNotReport.
  ReadResult directory = read_report_file(dir.path());
  EXPECT_EQ(directory.error.exit_status, kExitNoInput);
  EXPECT_EQ(directory.error.message(), "cannot read " + dir.path() + ": Is a directory");

  // A large file is refused without reading all of it.
  std::string large = dir.write("large.dat", ReportText().text() + std::string(1 << 20, 'x'));
  ReadResult refused = read_report_file(large);
  EXPECT_EQ(refused.error.exit_status, kExitNotReport);
  EXPECT_EQ(refused.error.line, 227);
  EXPECT_LE(refused.bytes.size(), kMaxReportBytes + 8192);
}

}  // namespace
}  // namespace gm::gmreport
