#include "caldump/eeprom_readout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "tests/caldump/rig.h"

namespace gm::caldump {
namespace {

// Channel 1's meter EEPROM selected, as the unload leaves the command.
std::unique_ptr<Caldump> meter_eeprom_of_channel(Rig& rig, char channel) {
  auto cd = rig.make();
  cd->EEPROM_READ[4] = channel;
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
  EXPECT_EQ(read_eeprom_byte(*cd, 1056), std::optional<std::uint8_t>(200));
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
      return command.substr(0, 9) + c.digits + "\r";
    };
    auto cd = meter_eeprom_of_channel(rig, '2');
    EXPECT_EQ(read_eeprom_byte(*cd, 3), c.byte);
    EXPECT_EQ(rig.meter.commands.size(), c.exchanges);
  }
}

// A verified byte, by the rule of verified_reading.h, worked through by
// hand: address 3 gives `readings` in turn (the last one from then on),
// and between two of its readings goes a reading of address 4, which
// gives 099. With no damage seen two readings must agree; once one has
// disagreed, in a run this young (1 damaged of 3 attempts, over 2 %),
// four must, with no other value as many, within seven readings.
TEST(EepromReadout, VerifiedByteAgreesAcrossSeparateReadings) {
  const struct {
    const char* name;
    std::vector<std::string> readings;
    std::optional<std::uint8_t> byte;
    std::size_t exchanges;  // readings of address 3 and of address 4 between them
    bool too_noisy;
  } cases[] = {
      {"clean", {"042", "042"}, 42, 2 + 1, false},
      {"one bad first", {"042", "043", "043", "043", "043"}, 43, 5 + 4, false},
      {"good and bad in turn", {"042", "043", "042", "043", "042", "043", "042"}, 42, 7 + 6, false},
      {"none agree", {"001", "002", "003", "004", "005", "006", "007"}, std::nullopt, 7 + 6, true},
      {"refused: at once", {"042", "E00"}, std::nullopt, 2 + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::size_t n = 0;
    rig.meter.handler = [&](const std::string& command) {
      if (command.substr(6, 3) == "004") return command.substr(0, 9) + "099\r";
      const std::string& reading = c.readings[std::min(n++, c.readings.size() - 1)];
      return command.substr(0, 9) + reading + "\r";
    };
    auto cd = meter_eeprom_of_channel(rig, '1');
    cd->verify = true;
    EXPECT_EQ(read_eeprom_byte(*cd, 3), c.byte);
    EXPECT_EQ(rig.meter.commands.size(), c.exchanges);
    EXPECT_EQ(cd->verifying.too_noisy, c.too_noisy);
    if (c.too_noisy) {
      EXPECT_EQ(too_noisy_line(cd->verifying),
                "the line is too noisy: 1 of 1 bytes disagreed; check the cable");
    }
    // No reading of address 3 follows another one directly.
    for (std::size_t i = 1; i < rig.meter.commands.size(); ++i) {
      EXPECT_FALSE(rig.meter.commands[i] == "$*ER11003000" &&
                   rig.meter.commands[i - 1] == "$*ER11003000")
          << i;
    }
  }
}

// The readings of the next address taken in between count when that
// address is read: on a clean line a byte costs about two exchanges.
TEST(EepromReadout, VerifiedReadingsAheadAreUsed) {
  Rig rig;
  rig.meter.handler = [](const std::string& command) { return command.substr(0, 9) + "042\r"; };
  auto cd = meter_eeprom_of_channel(rig, '1');
  cd->verify = true;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(read_eeprom_float(*cd, 20)), 0x2A2A2A2Au);
  EXPECT_EQ(
      rig.meter.commands,
      (std::vector<std::string>{"$*ER11020000", "$*ER11021000", "$*ER11020000", "$*ER11021000",
                                "$*ER11022000", "$*ER11023000", "$*ER11022000", "$*ER11023000"}));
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
  rig.meter.meter_eeprom[2] = {{10, 0x00}, {11, 0x00}, {12, 0x80},
                               {13, 0x3F}, {20, 0x10}, {21, 0x27}};
  auto cd = meter_eeprom_of_channel(rig, '3');
  EXPECT_EQ(read_eeprom_float(*cd, 10), 1.0f);
  EXPECT_EQ(read_eeprom_int(*cd, 20), 10000);
  EXPECT_EQ(rig.meter.commands.size(), 6u);
  EXPECT_EQ(rig.meter.commands[5], "$*ER31021000");
}

TEST(EepromReadout, FailedByteInAFloatStopsTheRun) {
  Rig rig;
  rig.meter.refuse = {"$*ER11042000"};
  auto cd = meter_eeprom_of_channel(rig, '1');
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
  rig.meter.handler = [](const std::string&) { return "$*E\r"; };  // too short
  auto cd = meter_eeprom_of_channel(rig, '1');
  EXPECT_THROW(read_eeprom_int(*cd, 242), ImmediateStop);
  EXPECT_EQ(rig.meter.commands.size(), 10u);
}

}  // namespace
}  // namespace gm::caldump
