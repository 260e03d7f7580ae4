#include "caldump/eeprom_readout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "tests/caldump/rig.h"

namespace gm::caldump {
namespace {

// Channel 1's meter EEPROM selected, as the unload leaves the command.
std::unique_ptr<Caldump> meter_eeprom_of_channel(Rig& rig, char channel) {
  auto cd = rig.make();
  cd->EEPROM_READ[4] = channel;
  // '1' at position 5 selects the meter's own EEPROM; the fake answers other values from the
  // probe's.
  cd->EEPROM_READ[5] = '1';
  return cd;
}

TEST(EepromReadout, IntToAscii) {
  Rig rig;
  auto cd = rig.make();
  int_to_ASCII(*cd, 146);
  EXPECT_STREQ(cd->ascii_buf, "00146");
  int_to_ASCII(*cd, 65535);
  EXPECT_STREQ(cd->ascii_buf, "65535");
}

TEST(EepromReadout, AddressTravelsModuloOneThousand) {
  Rig rig;
  rig.meter.meter_eeprom[0] = {{56, 200}};
  auto cd = meter_eeprom_of_channel(rig, '1');
  EXPECT_EQ(read_eeprom_byte(*cd, 56), std::optional<std::uint8_t>(200));
  // Only the last three digits are sent, so 1056 asks for 056 and gets the same byte.
  EXPECT_EQ(read_eeprom_byte(*cd, 1056), std::optional<std::uint8_t>(200));
  // An address missing from the image reads 0, which is a valid answer and differs from an empty
  // optional.
  EXPECT_EQ(read_eeprom_byte(*cd, 7), std::optional<std::uint8_t>(0));
  EXPECT_EQ(rig.meter.commands,
            (std::vector<std::string>{"$*ER11056000", "$*ER11056000", "$*ER11007000"}));
}

TEST(EepromReadout, ValueFieldMustBeThreeDigitsOfAByte) {
  // The value is three decimal digits, 000 to 255; anything else is no
  // answer and is asked again, ten times in all. 'E' at 9 is a refusal.
  const struct {
    const char* digits;
    std::optional<std::uint8_t> byte;
    std::size_t exchanges;
  } cases[] = {
      {"255", 255, 1},
      {"000", 0, 1},
      {"007", 7, 1},
      {"256", std::nullopt, 10},
      {" 25", std::nullopt, 10},
      {"-01", std::nullopt, 10},
      {"7x9", std::nullopt, 10},
      {"xyz", std::nullopt, 10},
      {"E00", std::nullopt, 1},
      {"ERR", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    Rig rig;
    rig.meter.handler = [&](const std::string& command) {
      // The first nine characters echo the command through its address, as in "$*ER21003", so only
      // the value field varies between rows.
      return command.substr(0, 9) + c.digits + "\r";
    };
    auto cd = meter_eeprom_of_channel(rig, '2');
    EXPECT_EQ(read_eeprom_byte(*cd, 3), c.byte);
    EXPECT_EQ(rig.meter.commands.size(), c.exchanges);
  }
}

// Whether every two readings of `command` in `sent` have at least three
// other exchanges between them.
bool spaced_by_three(const std::vector<std::string>& sent, const std::string& command) {
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != command) continue;
    if (last && i - *last < 4) return false;
    last = i;
  }
  return true;
}

// A verified byte, by the rule of verified_reading.h worked through by
// hand: address 3 gives `readings` in turn (the last one from then on);
// addresses 4 to 6, read between, give 099. A clean line takes three
// agreeing readings. Once a reading disagrees, the run's share is 1 of at
// least 400 readings (0.25 %: least lead 5), and each disagreeing reading
// adds 2: one bad first reading needs 5 + 2 = 7 more good than bad, 8
// good ones. The trace of a wrong value taken before, 013 050 050 050 013
// 013 050 (the meter holds 013), has 4 disagreeing readings of 400 (1 %:
// least lead 8) and takes 013 only at a lead of 8 + 2 x 4 = 16: 20
// readings of 013 among 24. Readings that agree on nothing give the run
// up: at 13 disagreeing of at least 400 (over 3 %), or, in a run of
// 100,000 readings where that share stays low, after 40 readings.
TEST(EepromReadout, VerifiedByteLeadsByTheMargin) {
  const struct {
    const char* name;
    std::vector<std::string> readings;
    std::optional<std::uint8_t> byte;
    std::size_t readings_of_3;
    bool too_noisy;
    bool cycle = false;                 // the readings again and again
    std::uint32_t readings_before = 0;  // readings the run has taken before
  } cases[] = {
      {"clean", {"042"}, 42, 3, false},
      {"one bad first", {"043", "042"}, 42, 9, false},
      {"damage that repeats its result",
       {"013", "050", "050", "050", "013", "013", "050", "013"},
       13,
       24,
       false},
      {"none agree", {"001", "002"}, std::nullopt, 26, true, true},
      {"none agree, long run", {"001", "002"}, std::nullopt, 40, true, true, 100000},
      {"refused: at once", {"042", "E00"}, std::nullopt, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::size_t n = 0;
    rig.meter.handler = [&](const std::string& command) {
      if (command.substr(6, 3) != "003") return command.substr(0, 9) + "099\r";
      std::size_t i = c.cycle ? n++ % c.readings.size() : std::min(n++, c.readings.size() - 1);
      return command.substr(0, 9) + c.readings[i] + "\r";
    };
    auto cd = meter_eeprom_of_channel(rig, '1');
    cd->verify = true;
    cd->verifying.readings = c.readings_before;
    EXPECT_EQ(read_eeprom_byte(*cd, 3), c.byte);
    EXPECT_EQ(std::count(rig.meter.commands.begin(), rig.meter.commands.end(), "$*ER11003000"),
              static_cast<std::ptrdiff_t>(c.readings_of_3));
    EXPECT_EQ(cd->verifying.too_noisy, c.too_noisy);
    if (c.too_noisy) {
      EXPECT_EQ(too_noisy_line(cd->verifying),
                "the line is too noisy: 1 of 1 bytes disagreed; check the cable");
    }
    EXPECT_TRUE(spaced_by_three(rig.meter.commands, "$*ER11003000"));
  }
}

// The readings of the next addresses taken in between count when those
// are read: on a clean line a float costs twelve exchanges, three a byte,
// each address read every fourth exchange.
TEST(EepromReadout, VerifiedReadingsAheadAreUsed) {
  Rig rig;
  rig.meter.handler = [](const std::string& command) { return command.substr(0, 9) + "042\r"; };
  auto cd = meter_eeprom_of_channel(rig, '1');
  cd->verify = true;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read_eeprom_float(*cd, 20)), 0x2A2A2A2Au);
  std::vector<std::string> round = {"$*ER11020000", "$*ER11021000", "$*ER11022000", "$*ER11023000"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), round.begin(), round.end());
  EXPECT_EQ(rig.meter.commands, expected);
}

// Readings taken ahead count as readings, never as a lower bar: two
// damaged readings of address 21 taken while address 20 is read (050,
// where the meter holds 013) are two disagreeing readings once 013 shows,
// 2 of 400 (0.5 %: least lead 6), and 013 must lead by 6 + 2 x 2 = 10:
// 12 readings of 013, 14 of address 21 in all.
TEST(EepromReadout, ReadingsAheadNeverLowerTheBar) {
  Rig rig;
  int reads_of_21 = 0;
  rig.meter.handler = [&](const std::string& command) {
    if (command.substr(6, 3) == "021") {
      return command.substr(0, 9) + (++reads_of_21 <= 2 ? "050\r" : "013\r");
    }
    return command.substr(0, 9) + "042\r";
  };
  auto cd = meter_eeprom_of_channel(rig, '1');
  cd->verify = true;
  EXPECT_EQ(read_eeprom_byte(*cd, 20), std::optional<std::uint8_t>(42));
  EXPECT_EQ(read_eeprom_byte(*cd, 21), std::optional<std::uint8_t>(13));
  EXPECT_EQ(reads_of_21, 14);
  EXPECT_TRUE(spaced_by_three(rig.meter.commands, "$*ER11021000"));
}

// A re-ask after a garbled reply (a stray character ahead of it, which the
// link refuses and asks again at once) is a reading only when it gives a
// value, and the next reading of the byte keeps three exchanges from it,
// not from the garbled one: address 3's second attempt is garbled, and
// the byte still takes three readings, four attempts.
TEST(EepromReadout, VerifiedReaskCountsOnlyWhenItGivesAValue) {
  Rig rig;
  int asks_of_3 = 0;
  rig.meter.handler = [&](const std::string& command) {
    bool garbled = command.substr(6, 3) == "003" && ++asks_of_3 == 2;
    return (garbled ? "#" : "") + command.substr(0, 9) + "042\r";
  };
  auto cd = meter_eeprom_of_channel(rig, '1');
  cd->verify = true;
  EXPECT_EQ(read_eeprom_byte(*cd, 3), std::optional<std::uint8_t>(42));
  EXPECT_EQ(asks_of_3, 4);
  const std::vector<std::string>& sent = rig.meter.commands;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == "$*ER11003000") at.push_back(i);
  }
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[2], at[1] + 1);  // the re-ask, at once
  EXPECT_GE(at[3] - at[2], 4u);
}

TEST(EepromReadout, UnverifiedByteIsOneReading) {
  Rig rig;
  rig.meter.handler = [](const std::string& command) { return command.substr(0, 9) + "042\r"; };
  auto cd = meter_eeprom_of_channel(rig, '1');
  EXPECT_EQ(read_eeprom_byte(*cd, 3), std::optional<std::uint8_t>(42));
  EXPECT_EQ(rig.meter.commands.size(), 1u);
}

TEST(EepromReadout, LittleEndianFloatAndWord) {
  Rig rig;
  // Low byte first: 00 00 80 3F is 0x3F800000, the float 1.0, and 10 27 is 0x2710, or 10000.
  rig.meter.meter_eeprom[2] = {{10, 0x00}, {11, 0x00}, {12, 0x80},
                               {13, 0x3F}, {20, 0x10}, {21, 0x27}};
  auto cd = meter_eeprom_of_channel(rig, '3');
  EXPECT_EQ(read_eeprom_float(*cd, 10), 1.0f);
  EXPECT_EQ(read_eeprom_int(*cd, 20), 10000);
  // Four bytes for the float and two for the word; the last command asks for the word's high byte
  // at 21.
  EXPECT_EQ(rig.meter.commands.size(), 6u);
  EXPECT_EQ(rig.meter.commands[5], "$*ER31021000");
}

TEST(EepromReadout, FailedByteInAFloatStopsTheRun) {
  Rig rig;
  // Address 42 is the third byte of the float that starts at 40.
  rig.meter.refuse = {"$*ER11042000"};
  auto cd = meter_eeprom_of_channel(rig, '1');
  // Caught by hand so that the exit status can be checked; the failure inside reports a read that
  // returns normally.
  try {
    read_eeprom_float(*cd, 40);
    ADD_FAILURE() << "read returned";
  } catch (const ImmediateStop& stop) {
    EXPECT_EQ(stop.exit_status, 2);
  }
  EXPECT_EQ(cd->ERROR_CODE, 2);
  EXPECT_EQ(rig.meter.commands.size(), 3u);  // two bytes read, the third refused
}

TEST(EepromReadout, SilentMeterInAWordStopsAfterTenTries) {
  Rig rig;
  // The reply ends before the value field, so its 'E' does not count as a refusal and the request
  // is repeated.
  rig.meter.handler = [](const std::string&) { return "$*E\r"; };  // too short
  auto cd = meter_eeprom_of_channel(rig, '1');
  EXPECT_THROW(read_eeprom_int(*cd, 242), ImmediateStop);
  // All ten tries go to the word's first byte; the second is never requested.
  EXPECT_EQ(rig.meter.commands.size(), 10u);
}

}  // namespace
}  // namespace gm::caldump
