/*
 * Checks the reading of single EEPROM bytes and of the floats and words assembled from them, down
 * to the commands sent to the fake meter. Replies come either from the meter's EEPROM images or
 * from a handler that scripts the value field. The exchange counts separate a refusal, which ends
 * the read at once, from a malformed reply, which is asked for again. A failed single byte comes
 * back as an empty optional, while a failure inside a float or word throws ImmediateStop.
 */
#include "caldump/eeprom_readout.h"

#include <gtest/gtest.h>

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

TEST(EepromReadout, VerifiedByteNeedsTwoReadingsInARowAlike) {
  // Readings the meter gives in turn, and what a verified read makes of
  // them: the value two readings in a row agree on, at most five readings.
  const struct {
    // Agreement has to be between neighbours: in 042, 043, 042, 042 the third reading repeats the
    // first, yet a fourth is still needed.
    std::vector<std::string> readings;
    std::optional<std::uint8_t> byte;
    std::size_t exchanges;
  } cases[] = {
      {{"042", "042"}, 42, 2},
      {{"042", "043", "043"}, 43, 3},
      {{"042", "043", "042", "042"}, 42, 4},
      {{"001", "002", "003", "004", "004"}, 4, 5},
      {{"001", "002", "003", "004", "005"}, std::nullopt, 5},  // none alike
      {{"042", "E00"}, std::nullopt, 2},                       // refused: at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readings.size());
    Rig rig;
    std::size_t n = 0;
    rig.meter.handler = [&](const std::string& command) {
      // Wrapping round keeps the handler answering if too many readings are asked for, so the
      // exchange count reports the error.
      return command.substr(0, 9) + c.readings.at(n++ % c.readings.size()) + "\r";
    };
    auto cd = meter_eeprom_of_channel(rig, '1');
    cd->verify = true;
    EXPECT_EQ(read_eeprom_byte(*cd, 3), c.byte);
    EXPECT_EQ(rig.meter.commands.size(), c.exchanges);
  }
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
