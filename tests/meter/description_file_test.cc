/*
 * Parses meter descriptions written in TOML and checks what comes out: the instrument with the
 * EEPROM bytes of each channel, the fault plan and the seed, or an error with its line, reason and
 * kind. Valid texts go through parse_ok and are then compared byte by byte, because the simulated
 * meter serves those images as they are stored. The later tests cover refused texts, a file that
 * cannot be read and the example files.
 */
#include "meter/description_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gm::meter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies n bytes of an EEPROM image for comparison. Nothing checks the range, so address + n must
// not exceed the size of the image.
Bytes at(const Bytes& image, std::size_t address, std::size_t n) {
  return Bytes(image.begin() + static_cast<long>(address),
               image.begin() + static_cast<long>(address + n));
}

// A function that returns a value cannot use ASSERT, so a failed parse is noted here and an empty
// Description returned. Callers must check the sizes of its lists before they index them.
Description parse_ok(const std::string& text) {
  DescriptionResult r = parse_description(text, "test.toml");
  EXPECT_TRUE(r.description) << r.error.message();
  return r.description ? *r.description : Description{};
}

TEST(DescriptionFile, FactorsLandAsTheMeterHoldsThem) {
  Description d = parse_ok(R"(
model = "SERIES-7400"
seed = 42
[[channel]]
field = 100
[channel.meter]
matching = [1.0, 2, 1.0, 1.0, 0.5]
layout = 1170
linearity_30G = [1.0, 6.5535, 0, 1, 1, 1, 1, 1, 1, 1, 0.9987]
bytes = [{ address = 500, values = [0x12, 0x34] }]
[channel.probe]
model = "HP-1"
serial = 100000
frequency = [1.0002, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]
[[channel]]
present = false
[[channel]]
)");
  EXPECT_EQ(d.seed, 42u);
  const Instrument& i = d.instrument;
  // Stops the test before the indexing below if a channel is missing; the absent second channel
  // still takes its place in the list.
  ASSERT_EQ(i.channels.size(), 3u);
  const Channel& one = i.channels[0];
  EXPECT_TRUE(one.present);
  EXPECT_TRUE(one.probe_connected);
  EXPECT_EQ(one.field_gauss, 100.0);
  // The matching factors are stored as little-endian 32-bit floats, and in falling address order:
  // the first of the list is at 56, the second at 52 and the fifth at 40. 1.0 is 0x3F800000, hence
  // 00 00 80 3F.
  EXPECT_EQ(at(one.meter_eeprom, 56, 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));  // 3G: 1.0
  EXPECT_EQ(at(one.meter_eeprom, 52, 4), (Bytes{0x00, 0x00, 0x00, 0x40}));  // 30G: 2.0
  EXPECT_EQ(at(one.meter_eeprom, 40, 4), (Bytes{0x00, 0x00, 0x00, 0x3F}));  // 30kG: 0.5
  // The file says nothing about this factor, so it gets the neutral 1.0.
  EXPECT_EQ(at(one.meter_eeprom, 76, 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));  // default 1.0
  // Whole numbers are stored low byte first: 1170 is 0x0492.
  EXPECT_EQ(at(one.meter_eeprom, 242, 2), (Bytes{0x92, 0x04}));             // 1170
  // Linearity factors are stored as 16-bit integers in units of 1/10000: 1.0 becomes 10000
  // (0x2710), and 6.5535 becomes 65535, the largest that fits.
  EXPECT_EQ(at(one.meter_eeprom, 278, 6), (Bytes{0x10, 0x27, 0xFF, 0xFF, 0x00, 0x00}));
  // Two bytes an entry: the eleventh factor is at 278 + 2 * 10 = 298.
  EXPECT_EQ(at(one.meter_eeprom, 298, 2), (Bytes{0x03, 0x27}));  // 9987
  EXPECT_EQ(at(one.meter_eeprom, 256, 2), (Bytes{0x10, 0x27}));  // default 10000
  // The two raw bytes land at 500 and 501; the byte after them was not given and keeps 0xFF.
  EXPECT_EQ(at(one.meter_eeprom, 500, 3), (Bytes{0x12, 0x34, 0xFF}));
  // The serial number takes four bytes: 100000 is 0x000186A0.
  EXPECT_EQ(at(one.probe_eeprom, 2, 4), (Bytes{0xA0, 0x86, 0x01, 0x00}));
  EXPECT_EQ(at(one.probe_eeprom, 102, 2), (Bytes{0x12, 0x27}));  // 10002
  // The model name is stored as plain characters with a zero after it.
  EXPECT_EQ(at(one.probe_eeprom, 146, 5), (Bytes{'H', 'P', '-', '1', 0}));
  EXPECT_FALSE(i.channels[1].present);
  EXPECT_TRUE(i.channels[2].present);
  // The third channel has no probe table, and that alone means no probe is connected.
  EXPECT_FALSE(i.channels[2].probe_connected);
  // Without a layout in the file the meter gets 1171 (0x0493), not the 1170 given for the first
  // channel.
  EXPECT_EQ(at(i.channels[2].meter_eeprom, 242, 2), (Bytes{0x93, 0x04}));  // 1171
}

TEST(DescriptionFile, LineAndFaults) {
  Description d = parse_ok(R"(
model = "MODEL-7100"
[line]
format = "4800,7E2"
pace = true
[faults]
silent_from = 30
refuse = [{ channel = 1, eeprom = "probe", address = 148 }]
[[faults.reply]]
kind = "slow"
delay_ms = 40
[[faults.reply]]
kind = "overrun"
command = "$*ER"
from = 5
count = 2
rate = 0.5
position = 3
[[faults.reply]]
kind = "same"
hot = 0.5
[[faults.reply]]
kind = "burst"
length = 2
[[faults.reply]]
kind = "reask"
repeats = 2
)");
  // A MODEL-7100 has one channel, and it keeps its entry even when the file does not describe it.
  ASSERT_EQ(d.instrument.channels.size(), 1u);
  EXPECT_FALSE(d.instrument.channels[0].present);  // not listed: absent
  EXPECT_EQ(d.instrument.line_format, (LineFormat{4800, 7, Parity::kEven, 2}));
  EXPECT_TRUE(d.instrument.pace);
  EXPECT_EQ(d.faults.silent_from, 30u);
  ASSERT_EQ(d.faults.refused.size(), 1u);
  EXPECT_EQ(d.faults.refused[0], (RefusedAddress{1, EepromSelect::kProbe, 148}));
  // The rules keep the order of the file, so index 1 below is the overrun rule and index 4 the
  // reask rule.
  ASSERT_EQ(d.faults.replies.size(), 5u);
  EXPECT_EQ(d.faults.replies[2].kind, ReplyFault::kSame);
  EXPECT_EQ(d.faults.replies[2].hot, 0.5);
  EXPECT_EQ(d.faults.replies[3].kind, ReplyFault::kBurst);
  EXPECT_EQ(d.faults.replies[3].length, 2u);
  EXPECT_EQ(d.faults.replies[4].kind, ReplyFault::kReask);
  EXPECT_EQ(d.faults.replies[4].repeats, 2u);
  EXPECT_EQ(d.faults.replies[0].delay, std::chrono::milliseconds(40));
  const ReplyFaultRule& r = d.faults.replies[1];
  // "overrun" is not a fault kind of its own: it becomes a line error with the overrun bit, 0x02,
  // of the line status.
  EXPECT_EQ(r.kind, ReplyFault::kLineError);
  EXPECT_EQ(r.line_errors, 0x02);
  EXPECT_EQ(r.command, "$*ER");
  EXPECT_EQ(r.from, 5u);
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.rate, 0.5);
  EXPECT_EQ(r.position, 3u);
}

TEST(DescriptionFile, MalformedFilesNameLineAndReason) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"model = \"SERIES-7400\"\nmodle = 1\n",
       "test.toml:2: unknown key \"modle\" in the description"},
      {"model = \"SERIES-9\"\n",
       "test.toml:1: unknown model \"SERIES-9\" (SERIES-7400 or MODEL-7100)"},
      {"[[channel]]\n[channel.meter]\nmatching = [1, 1, 1]\n",
       "test.toml:3: \"matching\" must be a list of 5 factors"},
      {"[[channel]]\n[channel.meter]\nreversibility = [1, 1, 1, 7, 1, 1, 1]\n",
       "test.toml:3: a factor of \"reversibility\" must lie between 0 and 6.5535"},
      {"[[channel]]\n[channel.probe]\nmodel = \"ABCDEFGHIJKLM\"\n",
       "test.toml:3: a probe model has at most 12 characters"},
      {"[[channel]]\n[channel.meter]\nlayout = 70000\n",
       "test.toml:3: \"layout\" must lie between 0 and 65535"},
      {"[[channel]]\n[channel.meter]\nbytes = [{ address = 511, values = [1, 2] }]\n",
       "test.toml:3: the bytes run past the end of the EEPROM"},
      {"model = \"MODEL-7100\"\n[[channel]]\n[[channel]]\n",
       "test.toml:3: a MODEL-7100 has 1 channel(s)"},
      {"[line]\nformat = \"fast\"\n",
       "test.toml:2: bad line format \"fast\" (for example \"9600,8N1\")"},
      {"[[faults.reply]]\nkind = \"fire\"\n",
       "test.toml:2: unknown fault kind \"fire\" (stray, short, long, drop, slow, noise, repeat, "
       "same, burst, probe_loss, reask, parity, framing, overrun)"},
      {"[[faults.reply]]\nkind = \"same\"\nhot = 2\n",
       "test.toml:3: \"hot\" must lie between 0 and 1"},
      {"[faults]\nrefuse = [{ channel = 1, eeprom = \"disk\", address = 1 }]\n",
       "test.toml:2: \"eeprom\" is \"meter\" or \"probe\""},
      {"[[channel]]\npresent = 1\n", "test.toml:2: \"present\" must be true or false"},
  };
  // The whole message is compared, line number included. Two limits follow from the storage:
  // 6.5535 is 65535 / 10000, the largest factor 16 bits can hold, and two bytes from address 511
  // would put the second at 512, past the end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DescriptionResult r = parse_description(c.text, "test.toml");
    EXPECT_FALSE(r.description);
    EXPECT_EQ(r.error.message(), c.message);
    EXPECT_EQ(r.error.fault, DescriptionFault::kMalformed);
  }
  // A TOML syntax error carries toml++'s own reason and its line.
  DescriptionResult syntax = parse_description("model = \"MODEL-7100\"\nseed = = 3\n", "test.toml");
  // Only the line and the kind are checked here, since the wording belongs to the library and may
  // differ between its releases.
  EXPECT_FALSE(syntax.description);
  EXPECT_EQ(syntax.error.line, 2);
  EXPECT_EQ(syntax.error.fault, DescriptionFault::kMalformed);
}

TEST(DescriptionFile, TextThatTrippedTheParserIsAnErrorWithItsLine) {
  // Once an assertion (abort) in debug builds, or a "cannot happen" in the
  // parser's tables of non-ASCII characters (undefined behaviour).
  const struct {
    std::string text;
    int line;
  } cases[] = {
      {"[<", 1},
      {"\xD2\x8D", 1},
      {"seed = 1 \xC3\xBC\n", 1},     // a letter after a value
      {"\n\xC3\xBC = 1\n", 2},        // a letter as a key
      {"seed = [1, \xC3\xBC]\n", 1},  // in a list
      {"a = \"\"\"x\\\n \xC3\xBC\"\"\"\n",
       1},                        // after a line-ending backslash: then an unknown key
      {"model = \"\xFF\"\n", 1},  // not UTF-8 at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DescriptionResult r = parse_description(c.text, "test.toml");
    EXPECT_FALSE(r.description);
    EXPECT_EQ(r.error.line, c.line);
    EXPECT_EQ(r.error.fault, DescriptionFault::kMalformed);
    // rfind with position 0 finds the prefix only at the very start, so this checks the file name
    // and line and leaves the reason open.
    EXPECT_EQ(r.error.message().rfind("test.toml:" + std::to_string(c.line) + ": ", 0), 0u);
  }
  // Non-ASCII text stays welcome in comments and strings.
  EXPECT_TRUE(parse_description("# Sonde f\xC3\xBCr Kanal 1\nseed = 2\n", "test.toml").description);
}

TEST(DescriptionFile, UnreadableFileIsNoInput) {
  // A file that cannot be opened has its own fault kind, apart from malformed text, and its
  // message has no line number.
  DescriptionResult r = load_description_file("/nonexistent/meter.toml");
  EXPECT_FALSE(r.description);
  EXPECT_EQ(r.error.message(), "/nonexistent/meter.toml: No such file or directory");
  EXPECT_EQ(r.error.fault, DescriptionFault::kUnreadable);
}

TEST(DescriptionFile, ExamplesLoad) {
  const char* examples[] = {"three_probes.toml", "absent_channel.toml", "model_7100.toml",
                            "noisy_line.toml", "field_scenarios.toml"};
  for (const char* name : examples) {
    SCOPED_TRACE(name);
    // The directory comes from the build as a macro, so the test does not depend on where it is
    // run.
    DescriptionResult r = load_description_file(std::string(GM_METER_EXAMPLES) + "/" + name);
    ASSERT_TRUE(r.description) << r.error.message();
  }
  // The result is used without a check because the loop above has already loaded this file, and
  // its ASSERT would have ended the test.
  Instrument absent = load_description_file(std::string(GM_METER_EXAMPLES) + "/absent_channel.toml")
                          .description->instrument;
  EXPECT_FALSE(absent.channels[1].present);
  // The channel after the absent one must keep its own data: its layout is 1170 (0x0492), not the
  // default 1171.
  EXPECT_EQ(at(absent.channels[2].meter_eeprom, 242, 2), (Bytes{0x92, 0x04}));
}

}  // namespace
}  // namespace gm::meter
