/*
 * Opens the simulated meter both as a serial line and behind the IEEE 488 firmware, and checks
 * that the two ways load descriptions, report failures and write logs alike. Small helpers carry
 * one command to the meter: over the line as single characters, over the bus as firmware calls.
 * The GM_SIM variables are set before the load or open they are meant for.
 */
#include "hosts/simulated_meter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosts/ie488_open.h"
#include "hosts/host_clock.h"
#include "platform/ie488_firmware.h"
#include "tests/support/file_text.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace gm {
namespace {

void send_command(SerialLine& line, const std::string& command) {
  for (char c : "\x1b" + command + "\r") line.send(static_cast<std::uint8_t>(c));
}

// The reply up to its CR; empty when none comes within a second.
std::string reply(SerialLine& line) {
  std::string text;
  // Only waits without a character count towards the limit: 20 waits of 50 ms make the one second,
  // however long the reply is. A reply cut off before its CR is returned as far as it came.
  for (int quiet = 0; quiet < 20 && (text.empty() || text.back() != '\r');) {
    if (auto c = line.receive()) {
      text += static_cast<char>(c->value);
    } else {
      line.wait_for_input(std::chrono::milliseconds(50));
      ++quiet;
    }
  }
  return text;
}

// "ESC TEST CR" to the meter at address 15 of `firmware`, as busdemo
// sends a command.
void send_over_the_bus(Ie488Firmware& firmware, const std::string& command) {
  // One segment holds both parts of a call, the words from offset 0 and the data from offset 100,
  // and the descriptors point into it. The words must therefore stay within 100 bytes, and so must
  // the data.
  std::uint8_t segment[200] = {};
  Ie488Descriptor text, io;
  std::uint16_t error = 0;
  auto call = [&](const std::string& words, const std::string& data) {
    std::memcpy(segment, words.data(), words.size());
    std::memcpy(segment + 100, data.data(), data.size());
    text.set_length(static_cast<std::uint8_t>(words.size()));
    text.set_offset(0);
    // A call without data still describes one byte, so the length is never 0.
    io.set_length(static_cast<std::uint8_t>(data.empty() ? 1 : data.size()));
    io.set_offset(100);
    firmware.call(segment, text, io, error, 0);
    // A failed ASSERT leaves only this lambda; the calls after it are still made.
    ASSERT_EQ(error, 0) << words;
  };
  call("SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300", "");
  std::string data = "\x1b" + command + "\r";
  // The number in the brackets is the index of the last byte, not the length. For TESX the data is
  // ESC, four letters and CR, 6 bytes, so the words read OUTPUT 15[$%,0,005].
  char count[8];
  std::snprintf(count, sizeof count, "%03zu", data.size() - 1);
  call("OUTPUT 15[$%,0," + std::string(count) + "]", data);
}

class SimulatedMeter : public ::testing::Test {
 protected:
  TempDir dir_{"gm_simulated_meter"};
};

// The one wording of each failure, whichever front loads the file; the
// reasons are strerror's and the description reader's own.
TEST_F(SimulatedMeter, LineOpensTheSampleOrAFileAndNamesWhatIsWrongWithOne) {
  // An empty file name selects the built-in sample, and the line is then called plain "sim".
  LineOpenResult sample = open_simulated_line("", host_clock());
  ASSERT_TRUE(sample.line);
  EXPECT_EQ(sample.line->name(), "sim");

  std::string good = dir_.write("one.toml", "model = \"MODEL-7100\"\n[[channel]]\n");
  LineOpenResult file = open_simulated_line(good, host_clock());
  ASSERT_TRUE(file.line);
  EXPECT_EQ(file.line->name(), "sim:" + good);
  // This file gives the meter a single channel, so the status of channel 2 comes back with the 0
  // it was asked with.
  send_command(*file.line, "$*ST20");
  EXPECT_EQ(reply(*file.line), "$*ST20\r");

  // The second line uses a key the description does not know, which puts the ":2:" into the
  // message.
  std::string bad = dir_.write("bad.toml", "model = \"MODEL-7100\"\nchannels = 2\n");
  const struct {
    std::string file;
    int status;
    std::string shown;  // as describe() gives it, after "cannot "
  } failures[] = {
      {dir_.path("none.toml"), 66,
       "load meter description " + dir_.path("none.toml") + ": No such file or directory"},
      {dir_.path(), 66, "load meter description " + dir_.path() + ": Is a directory"},
      {bad, 65,
       "load meter description " + bad + ":2: unknown key \"channels\" in the description"},
  };
  // A file that cannot be read gives 66 and one that is malformed gives 65, the sysexits codes for
  // missing input and bad data. Each file then goes through the bus as well, which must give the
  // same status and the same words after "cannot ".
  for (const auto& c : failures) {
    SCOPED_TRACE(c.file);
    LineOpenResult failed = open_simulated_line(c.file, host_clock());
    EXPECT_FALSE(failed.line);
    EXPECT_EQ(failed.exit_status, c.status);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(describe(*failed.error), c.shown);

    Ie488OpenResult bus = open_ie488_firmware("sim:" + c.file);
    EXPECT_FALSE(bus.firmware);
    EXPECT_EQ(bus.exit_status, c.status);
    EXPECT_EQ(bus.error, "cannot " + c.shown);
  }
}

TEST_F(SimulatedMeter, EnvironmentSettingsApplyToTheSampleAndToAFile) {
  // The file's own seed of 5 differs from the 42 set below, so the result shows which of the two
  // won.
  std::string seeded = dir_.write("seeded.toml", "seed = 5\n");
  {
    ScopedEnvironment env;
    env.set("GM_SIM_PACE", "1");
    env.set("GM_SIM_SEED", "42");
    // The empty string is the sample again: the variables must override it just as they override a
    // file.
    for (const std::string& file : {std::string(), seeded}) {
      SCOPED_TRACE(file);
      SimulatedMeterLoad load = load_simulated_meter(file);
      ASSERT_TRUE(load.description);
      EXPECT_TRUE(load.description->instrument.pace);
      EXPECT_EQ(load.description->seed, 42u);
    }
  }
  {
    ScopedEnvironment env;
    // "0" must read as off; being set is not enough to turn pacing on.
    env.set("GM_SIM_PACE", "0");
    env.unset("GM_SIM_SEED");
    SimulatedMeterLoad load = load_simulated_meter(seeded);
    ASSERT_TRUE(load.description);
    EXPECT_FALSE(load.description->instrument.pace);
    EXPECT_EQ(load.description->seed, 5u) << "the description's own seed";
  }
}

// GM_SIM_LOG: the meter's exchanges in an exchange trace, on the line and
// on the bus alike.
TEST_F(SimulatedMeter, LineAndBusLogTheMetersExchanges) {
  std::string line_log = dir_.path("line.jsonl");
  std::string bus_log = dir_.path("bus.jsonl");
  LineOpenResult line;
  Ie488OpenResult bus;
  {
    ScopedEnvironment env;
    // The variable changes between the two opens, so each meter must take the log name in force
    // when it was opened.
    env.set("GM_SIM_LOG", line_log);
    line = open_simulated_line("", host_clock());
    env.set("GM_SIM_LOG", bus_log);
    bus = open_ie488_firmware("sim");
  }
  ASSERT_TRUE(line.line);
  ASSERT_TRUE(bus.firmware);
  send_command(*line.line, "TESX");
  // Waiting for the reply lets the exchange finish before the line is closed.
  reply(*line.line);
  send_over_the_bus(*bus.firmware, "TESX");
  // Both ends are destroyed before the logs are read, so that anything written on closing is in
  // the files.
  line.line.reset();
  bus.firmware.reset();
  for (const std::string& log : {line_log, bus_log}) {
    SCOPED_TRACE(log);
    std::vector<std::string> lines = text_lines(read_file(log));
    // One header line and one exchange. The logged command has lost its ESC and CR, while the
    // reply keeps its CR; on the bus the reply is logged although nothing here reads it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"device\":\"sim\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"program\":\"gmsim\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"sent\":\"TESX\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"reply\":\"TESX\\r\""), std::string::npos) << lines[1];
  }
}

TEST_F(SimulatedMeter, BusLogThatCannotBeCreatedStopsTheOpen) {
  ScopedEnvironment env;
  // The directory "no" does not exist, so the log cannot be created; 73 is the sysexits code for
  // that.
  env.set("GM_SIM_LOG", dir_.path("no/bus.jsonl"));
  Ie488OpenResult bus = open_ie488_firmware("sim");
  EXPECT_FALSE(bus.firmware);
  EXPECT_EQ(bus.exit_status, 73);
  EXPECT_EQ(bus.error, "cannot create trace file " + dir_.path("no/bus.jsonl") +
                           ": No such file or directory; give GM_SIM_LOG a file in a writable "
                           "directory");
}

}  // namespace
}  // namespace gm
