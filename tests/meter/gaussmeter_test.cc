#include "meter/gaussmeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace gm::meter {
namespace {

const TimePoint kT0{};

// Sends framed commands and collects what the meter queued since.
class MeterUnderTest {
 public:
  explicit MeterUnderTest(Instrument instrument = builtin_sample_instrument(),
                          FaultPlan faults = {}, std::uint64_t seed = 1)
      : meter_(std::move(instrument), std::move(faults), seed) {}

  std::string ask(const std::string& command) {
    meter_.receive("\x1b" + command + "\r", kT0);
    return drain();
  }
  std::string drain() {
    std::string out;
    while (meter_.has_output()) out += static_cast<char>(meter_.take_output().value);
    return out;
  }
  Gaussmeter& meter() { return meter_; }

 private:
  Gaussmeter meter_;
};

TEST(Gaussmeter, AnswersEveryCommandForm) {
  MeterUnderTest m;
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"TEST", "TEST\r"},
      {"LO2", "LO2\r"},
      {"LO1", "LO1\r"},
      {"MO12", "MO12\r"},
      {"RA12", "RA12\r"},
      {"RA14", "RA14\r"},
      {"PE11", "PE11\r"},
      {"DI1222", "DI1222\r"},
      {"$*ST10", "$*ST16\r"},
      {"$*ST20", "$*ST26\r"},
      {"$*ST30", "$*ST34\r"},
      {"$*ER11242000", "$*ER11242147\r"},  // layout word 1171 = 0x0493, low byte
      {"$*ER11243000", "$*ER11243004\r"},
      {"$*ER11059000", "$*ER11059063\r"},  // top byte of the 3G matching float, 0x3F
      {"$*ER10146000", "$*ER10146072\r"},  // 'H' of the probe model
      {"$*ER30146000", "$*ER30146ERR\r"},  // channel 3 has no probe
      {"$*ER11999000", "$*ER11999ERR\r"},  // beyond the meter EEPROM
      {"$*ER11A42000", "$*ER11A42ERR\r"},
      {"TESX", "TESX\r"},
      {"$*ER11242000", "$*ER11242ERR\r"},  // outside test mode
      {"XYZ", "?\r"},
      {"MO15", "?\r"},  // no mode 5
      {"RA18", "?\r"},  // no range 8
      {"MO42", "?\r"},  // no channel 4
      {"$*ST40", "?\r"},
      {"LO3", "?\r"},
      {"", ""},  // an empty frame is ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(m.ask(c.command), c.reply);
  }
  EXPECT_FALSE(m.meter().test_mode());
  EXPECT_EQ(m.meter().settings(1).range, 4);
  EXPECT_EQ(m.meter().settings(1).mode, 2);
  EXPECT_FALSE(m.meter().front_panel_locked());
}

TEST(Gaussmeter, PresenceFlagsFollowTheInstrument) {
  Instrument seven_one = blank_instrument(Model::kModel7100);
  seven_one.channels[0].probe_connected = true;
  Instrument absent = blank_instrument(Model::kSeries7400);
  absent.channels[1].present = false;
  absent.channels[1].probe_connected = true;  // not counted without the channel
  MeterUnderTest one(seven_one);
  MeterUnderTest three(absent);
  EXPECT_EQ(one.ask("$*ST10"), "$*ST16\r");
  EXPECT_EQ(one.ask("$*ST20"), "$*ST20\r");
  EXPECT_EQ(one.ask("MO22"), "?\r");
  EXPECT_EQ(three.ask("$*ST10"), "$*ST14\r");
  EXPECT_EQ(three.ask("$*ST20"), "$*ST20\r");
  three.ask("TEST");
  EXPECT_EQ(three.ask("$*ER21000000"), "$*ER21000ERR\r");
}

TEST(Gaussmeter, MeasurementHasTheCommandsLengthAndChanges) {
  MeterUnderTest m;
  EXPECT_EQ(m.ask("RA12"), "RA12\r");
  std::string first = m.ask("ME100000000");
  std::string second = m.ask("ME100000000");
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ(first.substr(0, 3), "ME1");
  EXPECT_NE(first, second);
  double reading = std::stod(first.substr(3, 8));
  EXPECT_NEAR(reading, 12.5, 0.2);  // the sample's channel 1 field
  EXPECT_EQ(m.ask("RA11"), "RA11\r");
  EXPECT_EQ(m.ask("ME100000000"), "ME1OVERLOAD\r");

  Instrument no_probe = blank_instrument(Model::kModel7100);
  MeterUnderTest bare(no_probe);
  EXPECT_EQ(bare.ask("ME100000000"), "ME1NO PROBE\r");
}

// Two meters with one seed read the same noisy field. With peak hold off
// (PE11) the reading follows the field, down as well as up; with it on
// (PE12) each reading is the largest one so far.
TEST(Gaussmeter, PeakHoldShowsTheLargestReadingSoFar) {
  MeterUnderTest off, on;
  EXPECT_EQ(off.ask("PE11"), "PE11\r");
  EXPECT_EQ(on.ask("PE12"), "PE12\r");
  std::string largest;
  double largest_value = 0;
  double previous = 0;
  int falls = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    std::string followed = off.ask("ME100000000");
    std::string held = on.ask("ME100000000");
    double value = std::stod(followed.substr(3, 8));
    if (i > 0 && value < previous) ++falls;
    previous = value;
    if (i == 0 || value > largest_value) {
      largest_value = value;
      largest = followed;
    }
    EXPECT_EQ(held, largest);
  }
  EXPECT_GT(falls, 0) << "with peak hold off the reading must follow the field down";
}

TEST(Gaussmeter, ParserSurvivesGarbage) {
  MeterUnderTest m;
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
  m.meter().receive(junk, kT0);
  m.drain();
  // Partial frame, then an over-long one, then NUL inside a frame.
  m.meter().receive(std::string("\x1bTE"), kT0);
  EXPECT_EQ(m.ask("TEST"), "TEST\r");  // the new ESC restarts the frame
  m.meter().receive("\x1b" + std::string(100, 'A') + "\r", kT0);
  EXPECT_EQ(m.drain(), "");
  m.meter().receive(std::string("\x1bTE\0ST\r", 7), kT0);
  EXPECT_EQ(m.drain(), "?\r");
  m.meter().receive(std::string("TEST\r"), kT0);  // no ESC: not a frame
  EXPECT_EQ(m.drain(), "");
  EXPECT_EQ(m.ask("LO2"), "LO2\r");
}

// The output buffer holds 4096 bytes (gaussmeter.h): 819 replies "TEST\r"
// of 5 bytes fill it to 4095, the 820th and later ones are dropped whole,
// and once it is read the meter answers again.
// A meter just switched on is not in test mode: its EEPROMs are closed
// until TEST, whatever the channel or EEPROM.
TEST(Gaussmeter, EepromsClosedUntilTest) {
  MeterUnderTest m;
  EXPECT_FALSE(m.meter().test_mode());
  EXPECT_EQ(m.ask("$*ER11242000"), "$*ER11242ERR\r");
  EXPECT_EQ(m.ask("$*ER10146000"), "$*ER10146ERR\r");
  EXPECT_EQ(m.ask("$*ST10"), "$*ST16\r");  // status is answered in either mode
  EXPECT_EQ(m.ask("TEST"), "TEST\r");
  EXPECT_EQ(m.ask("$*ER11242000"), "$*ER11242147\r");
}

TEST(Gaussmeter, OutputIsBoundedWhenNobodyReads) {
  MeterUnderTest m;
  for (int i = 0; i < 10000; ++i) m.meter().receive(std::string("\x1bTEST\r"), kT0);
  std::string kept;
  for (int i = 0; i < 819; ++i) kept += "TEST\r";
  EXPECT_EQ(m.drain(), kept);
  EXPECT_EQ(m.ask("TEST"), "TEST\r");
}

TEST(Gaussmeter, CountsAndReportsExchanges) {
  MeterUnderTest m;
  std::vector<Exchange> seen;
  m.meter().set_exchange_observer([&](const Exchange& e) { seen.push_back(e); });
  m.ask("TEST");
  m.ask("TESX");
  m.ask("TEST");
  EXPECT_EQ(m.meter().commands_taken(), 3u);
  EXPECT_EQ(m.meter().count_of("TEST"), 2u);
  EXPECT_EQ(m.meter().count_of("TESX"), 1u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].number, 2u);
  EXPECT_EQ(seen[1].reply, "TESX\r");
}

TEST(Gaussmeter, ReplyBytesCarryDueTimeAndEndFlag) {
  Gaussmeter meter(builtin_sample_instrument());
  TimePoint t = kT0 + std::chrono::seconds(3);
  meter.receive(std::string("\x1bLO2\r"), t);
  std::vector<SentByte> bytes;
  while (meter.has_output()) bytes.push_back(meter.take_output());
  ASSERT_EQ(bytes.size(), 4u);
  for (const SentByte& b : bytes) EXPECT_EQ(b.due, t);
  EXPECT_FALSE(bytes[2].end);
  EXPECT_TRUE(bytes[3].end);
  meter.receive(std::string("\x1bLO"), t);
  meter.reset_line();
  meter.receive(std::string("1\r"), t);  // the half frame went with the old line
  EXPECT_FALSE(meter.has_output());
}

}  // namespace
}  // namespace gm::meter
