#include "calibration/eeprom_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "calibration/channel_report_text.h"
#include "tests/support/fake_eeprom_link.h"

namespace gm {
namespace {

// A probe on channel 2, laid out as the meter's documents give the probe
// EEPROM: the serial as two little-endian words at 2 (low) and 4 (high),
// 39 linearity words from 10, 16 frequency words from 102, the model one
// character an address at 146-157. Words are factors times 10000; cells
// not written read 0xFF (a word of 65535: 6.5535).
void load_probe(FakeEepromLink& link) {
  FakeEepromLink::Eeprom& probe = link.probe[1];
  probe = {{2, 0xA0}, {3, 0x86}, {4, 0x01}, {5, 0x00}};   // 34464 + 65536 * 1 = 100000
  const char model[12] = {'H', 'A', 'L', 'L', '-', 'X'};  // then zeros
  for (int i = 0; i < 12; ++i) probe[146 + i] = static_cast<std::uint8_t>(model[i]);
  probe[10] = 0x1C;  // pair 0 (30000 G): 10012
  probe[11] = 0x27;
  probe[48] = 0x00;  // pair 19 (0 G): 0
  probe[49] = 0x00;
  for (int k = 0; k < 15; ++k) {  // pairs 0-14 (50 Hz to 45 kHz): 10000
    probe[102 + 2 * k] = 0x10;
    probe[103 + 2 * k] = 0x27;
  }
  probe[132] = 0x0F;  // pair 15 (50 kHz): 9999
  probe[133] = 0x27;
}

EepromReadoutState channel_two() {
  EepromReadoutState command;
  command.EEPROM_READ[4] = '2';
  return command;
}

// The probe's sections as a report lists them: each nominal value
// right-aligned with one decimal in 8 columns, a blank, the factor with
// six decimals, CR LF; an empty line after each title and between the two.
const char kProbeText[] =
    "PROBE LINEARITY FACTORS\r\n\r\n"
    " 30000.0 1.001200\r\n 27000.0 6.553500\r\n 24000.0 6.553500\r\n 21000.0 6.553500\r\n"
    " 18000.0 6.553500\r\n 15000.0 6.553500\r\n 12000.0 6.553500\r\n 10000.0 6.553500\r\n"
    "  9000.0 6.553500\r\n  8000.0 6.553500\r\n  7000.0 6.553500\r\n  6000.0 6.553500\r\n"
    "  5000.0 6.553500\r\n  4000.0 6.553500\r\n  3000.0 6.553500\r\n  2000.0 6.553500\r\n"
    "  1000.0 6.553500\r\n   300.0 6.553500\r\n    30.0 6.553500\r\n     0.0 0.000000\r\n"
    "   -30.0 6.553500\r\n  -300.0 6.553500\r\n -1000.0 6.553500\r\n -2000.0 6.553500\r\n"
    " -3000.0 6.553500\r\n -4000.0 6.553500\r\n -5000.0 6.553500\r\n -6000.0 6.553500\r\n"
    " -7000.0 6.553500\r\n -8000.0 6.553500\r\n -9000.0 6.553500\r\n-10000.0 6.553500\r\n"
    "-12000.0 6.553500\r\n-15000.0 6.553500\r\n-18000.0 6.553500\r\n-21000.0 6.553500\r\n"
    "-24000.0 6.553500\r\n-27000.0 6.553500\r\n-30000.0 6.553500\r\n"
    "\r\nPROBE FREQUENCY FACTORS\r\n\r\n"
    "    50.0 1.000000\r\n   100.0 1.000000\r\n   200.0 1.000000\r\n   500.0 1.000000\r\n"
    "  1000.0 1.000000\r\n  2000.0 1.000000\r\n  5000.0 1.000000\r\n 10000.0 1.000000\r\n"
    " 15000.0 1.000000\r\n 20000.0 1.000000\r\n 25000.0 1.000000\r\n 30000.0 1.000000\r\n"
    " 35000.0 1.000000\r\n 40000.0 1.000000\r\n 45000.0 1.000000\r\n 50000.0 0.999900\r\n";

TEST(EepromTables, ReadsAProbesTablesThroughALink) {
  FakeEepromLink link;
  load_probe(link);
  EepromReadoutState command = channel_two();
  EepromReader reader{command, link, std::nullopt, {}};
  CalibrationTables tables;
  copy_channel_defaults(tables);  // the nominal values into rows 1 and 2
  ASSERT_EQ(read_probe_tables(reader, tables, 1), TablesRead::kComplete);
  EXPECT_STREQ(tables.probe_model[1], "HALL-X");
  EXPECT_STREQ(tables.probe_serial[1], "100000");
  EXPECT_EQ(format_probe_tables(tables, '2'), kProbeText);
  // One exchange a byte, 126 in all: model, serial, linearity, frequency.
  ASSERT_EQ(link.asked.size(), 126u);
  EXPECT_EQ(link.asked[0], "$*ER20146000");
  EXPECT_EQ(link.asked[12], "$*ER20002000");
  EXPECT_EQ(link.asked[16], "$*ER20010000");
  EXPECT_EQ(link.asked[125], "$*ER20133000");
  // The probe's text is the report's, right after its four header lines.
  std::string report = format_channel_report(tables, '2', {{1990, 14, 5}, {5, 9, 0, 0}});
  EXPECT_EQ(report.substr(0, report.find("PROBE LINEARITY")),
            "GAUSSMETER CHANNEL-2\r\nDATE 05-14-1990   TIME 09:05\r\n"
            "PROBE MODEL: HALL-X  PROBE SERIAL: 100000\r\n\r\n");
  EXPECT_EQ(report.substr(report.find("PROBE LINEARITY"), std::strlen(kProbeText) + 2),
            std::string(kProbeText) + "\r\n");
}

// A byte that fails ends the block there: no further byte is asked for.
TEST(EepromTables, ProbeBlockStopsAtTheFailedByte) {
  const struct {
    const char* what;
    std::string command;          // the exchange that fails
    std::optional<char> refusal;  // 'E' at 9; none: no reply accepted
    TablesRead result;
    std::size_t asked;
  } cases[] = {
      {"refused model byte", "$*ER20150000", 'E', TablesRead::kModelByteFailed, 5},
      {"silent on the high serial word", "$*ER20004000", std::nullopt, TablesRead::kValueFailed,
       15},
      {"refused second byte of a linearity word", "$*ER20011000", 'E', TablesRead::kValueFailed,
       18},
      {"silent on the last frequency byte", "$*ER20133000", std::nullopt, TablesRead::kValueFailed,
       126},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEepromLink link;
    load_probe(link);
    link.damage = [&](const std::string& reply) -> std::optional<std::string> {
      if (reply.substr(0, 9) != c.command.substr(0, 9)) return reply;
      if (!c.refusal) return std::nullopt;
      return reply.substr(0, 9) + *c.refusal + "00\r";
    };
    EepromReadoutState command = channel_two();
    EepromReader reader{command, link, std::nullopt, {}};
    CalibrationTables tables;
    EXPECT_EQ(read_probe_tables(reader, tables, 1), c.result);
    EXPECT_EQ(link.asked.size(), c.asked);
    EXPECT_EQ(link.asked.back(), c.command);
  }
}

// One reply with a struck digit (the serial's low byte 160 read as 161):
// read once, it names another probe; verified, the readings outvote it.
TEST(EepromTables, VerifiedSerialOutvotesAStruckDigit) {
  for (bool verified : {false, true}) {
    SCOPED_TRACE(verified ? "verified" : "read once");
    FakeEepromLink link;
    load_probe(link);
    bool struck = false;
    link.damage = [&](const std::string& reply) -> std::optional<std::string> {
      if (struck || reply != "$*ER20002160\r") return reply;
      struck = true;
      return "$*ER20002161\r";
    };
    EepromReadoutState command = channel_two();
    VerifyState state;
    EepromReader reader{command, link, std::nullopt, {}};
    if (verified) reader.verify.emplace(VerifyRun{state, 0, link});
    int bytes = 0;
    reader.byte_taken = [&] { ++bytes; };
    CalibrationTables tables;
    ASSERT_EQ(read_probe_tables(reader, tables, 1), TablesRead::kComplete);
    EXPECT_STREQ(tables.probe_serial[1], verified ? "100000" : "100001");
    EXPECT_EQ(bytes, 126);
    EXPECT_TRUE(struck);
  }
}

}  // namespace
}  // namespace gm
