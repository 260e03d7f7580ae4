#include "serdemo/demonstration.h"

#include <gtest/gtest.h>

#include <csignal>

#include "common/gm_commands.h"
#include "platform/interrupts.h"
#include "tests/serdemo/fakes.h"
#include "tests/support/pending_interrupt.h"

namespace gm::serdemo {
namespace {

using testing::clean;
using testing::ReplyChar;
using Commands = std::vector<std::string>;

// The sequence only needs time-outs to happen; the link's own tests count
// the full budget.
constexpr std::int32_t kShortBudget = 1000;

const char kScreen1Prompt[] = "Press any key to continue.....";
const char kScreen2Prompt[] = "Press any key to start.....";

// A meter that echoes every command and answers measurements with a
// reading; it presses `key` on the keyboard when the nth MEASURE1 arrives.
class DemonstrationTest : public ::testing::Test {
 protected:
  // The fakes raise the interrupt flag in some tests; each test ends with it down.
  gm::testing::InterruptFlagReset interrupt_reset_;
  void SetUp() override {
    meter_.answer = [this](const std::string& command) {
      if (command == MEASURE1 && ++measurements_ == key_at_measurement_)
        device_.waiting.push_back('q');
      if (!meter_on_) return std::vector<ReplyChar>{};
      return clean(command == MEASURE1 ? "ME1+0001.23\r" : command + "\r");
    };
  }

  int run() { return run_demonstration(serdemo_, meter_, console_); }

  bool meter_on_ = true;
  int key_at_measurement_ = 3;
  int measurements_ = 0;
  testing::ScriptedMeter meter_;
  testing::RecordingDevice device_;
  RecordingClock clock_;
  RecordingTrace trace_;
  Console console_{device_, clock_};
  Serdemo serdemo_{meter_, console_, trace_, "/dev/pts/7", kShortBudget};
};

TEST_F(DemonstrationTest, CleanRunInOrder) {
  device_.typed = {"a", "b"};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(meter_.init_bytes, std::vector<std::uint8_t>{0xEA});
  EXPECT_EQ(meter_.events, (Commands{"init", "LO2", "LO2", "MO12", "RA14", "PE11", "DI1222",
                                     "ME100000000", "ME100000000", "ME100000000", "LO1"}));
  EXPECT_EQ(clock_.delays, (std::vector<unsigned>{3000, 3000, 3000, 3000, 2000, 2000}));
  // The key that ended the measurements is still waiting.
  EXPECT_EQ(device_.waiting, std::deque<int>{'q'});

  const std::string set_up =
      "Locking out front panel...\n"
      "Command sent = LO2\t GM response = LO2\r\n"
      "Command sent = LO2\t GM response = LO2\r\n"
      "Programming MODE for Gauss-DC...\n"
      "Command sent = MO12\t GM response = MO12\r\n"
      "Programming RANGE for 3 KG...\n"
      "Command sent = RA14\t GM response = RA14\r\n"
      "Programming PEAK HOLD off...\n"
      "Command sent = PE11\t GM response = PE11\r\n"
      "Programming DISPLAY FORMAT, bargraph, digits and backlight on...\n"
      "Command sent = DI1222\t GM response = DI1222\r\n";
  const std::string measure = "Command sent = ME100000000\t GM response = ME1+0001.23\r\n";
  const std::string ending =
      "Unlocking front panel of Gaussmeter...\n"
      "Command sent = LO1\t GM response = LO1\r\n";
  const std::string tail = set_up +
                           "<CLS>Acquiring field measurements from Gaussmeter...\n"
                           "       Press any key to terminate.\n" +
                           measure + measure + measure + ending + "<CLS>";
  ASSERT_GE(device_.output.size(), tail.size());
  EXPECT_EQ(device_.output.substr(device_.output.size() - tail.size()), tail);
}

// Typed-ahead keys are thrown away at screen 1, not at screen 2.
TEST_F(DemonstrationTest, KeyRulesOfTheHelpScreens) {
  const struct {
    const char* name;
    std::deque<int> ahead;
    std::deque<std::string> typed;
    std::vector<int> keys_read;
    std::vector<std::string> read_behind;
  } cases[] = {
      {"typed ahead is discarded",
       {'x', 'y'},
       {"a", "b"},
       {'x', 'y', 'a', 'b'},
       {kScreen1Prompt, kScreen1Prompt, kScreen1Prompt, kScreen2Prompt}},
      {"second key passes screen 2", {}, {"ab"}, {'a', 'b'}, {kScreen1Prompt, kScreen2Prompt}},
      {"function key passes screen 2",
       {},
       {std::string("\0;", 2)},
       {0, ';'},
       {kScreen1Prompt, kScreen2Prompt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingDevice device;
    device.waiting = c.ahead;
    device.typed = c.typed;
    device.at_eof = true;  // once the cases' keys are used up, the run goes through
    Console console(device, clock_);
    Serdemo serdemo(meter_, console, trace_, "/dev/pts/7", kShortBudget);
    EXPECT_EQ(run_demonstration(serdemo, meter_, console), 0);
    EXPECT_EQ(device.keys_read, c.keys_read);
    EXPECT_EQ(device.read_behind, c.read_behind);
  }
}

TEST_F(DemonstrationTest, KeyboardAtEndOfFilePassesEverythingWithoutMeasuring) {
  device_.at_eof = true;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(meter_.events,
            (Commands{"init", "LO2", "LO2", "MO12", "RA14", "PE11", "DI1222", "LO1"}));
}

// Every command fails ten times with the tone, yet the sequence goes on;
// the key pressed during the first measurement is seen after its ten.
TEST_F(DemonstrationTest, NoMeterStillReachesTheMeasurementsAndTheEnd) {
  meter_on_ = false;
  key_at_measurement_ = 1;
  device_.typed = {"a", "b"};
  EXPECT_EQ(run(), 0);
  Commands expected = {"init"};
  for (const char* command :
       {LOCK_ON, LOCK_ON, MODE1, RANGE1_3KG, PEAK1_OFF, DISPLAY1, MEASURE1, LOCK_OFF}) {
    expected.insert(expected.end(), 10, command);
  }
  EXPECT_EQ(meter_.events, expected);
  EXPECT_EQ(device_.bells, 8);
  EXPECT_EQ(device_.waiting, std::deque<int>{'q'});
}

// An interrupt gives the panel back with one LOCK_OFF once it may be
// locked, and ends with 128 + the signal.
TEST_F(DemonstrationTest, InterruptUnlocksOnceAndEndsWithTheSignal) {
  const struct {
    const char* name;
    int signal_number;
    const char* on_command;  // raised when this command arrives; null: at screen 1
    bool after_reply;        // raised once its reply is taken instead
    bool meter_on;
    int exit_status;
    Commands tail;  // the last commands sent
  } cases[] = {
      {"at help screen", SIGINT, nullptr, false, true, 130, {}},
      {"during a measurement", SIGTERM, MEASURE1, false, true, 143, {"ME100000000", "LO1"}},
      {"between measurements", SIGINT, MEASURE1, true, true, 130, {"ME100000000", "LO1"}},
      {"during lockout, no meter", SIGHUP, LOCK_ON, false, false, 129, {"LO2", "LO1"}},
      {"during the final unlock", SIGINT, LOCK_OFF, false, false, 130, {"LO1", "LO1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedMeter meter;
    testing::RecordingDevice device;
    device.typed = {"a", "b"};
    if (c.on_command == nullptr) device.typed = {};
    Console console(device, clock_);
    Serdemo serdemo(meter, console, trace_, "/dev/pts/7", kShortBudget);
    int raised = 0;
    auto raise_on = [&](const std::string& command) {
      if (command == c.on_command && raised++ == 0) set_interrupt(c.signal_number);
    };
    meter.answer = [&](const std::string& command) {
      if (!c.after_reply) raise_on(command);
      if (command == MEASURE1) device.waiting.push_back('q');
      if (!c.meter_on) return std::vector<ReplyChar>{};
      return clean(command + "\r");
    };
    if (c.after_reply) meter.on_reply_taken = raise_on;
    if (c.on_command == nullptr) set_interrupt(c.signal_number);
    EXPECT_EQ(run_demonstration(serdemo, meter, console), c.exit_status);
    EXPECT_EQ(pending_interrupt(), 0);
    if (c.tail.empty()) {
      EXPECT_EQ(meter.commands, Commands{});
    } else {
      ASSERT_GE(meter.commands.size(), c.tail.size());
      EXPECT_EQ(
          Commands(meter.commands.end() - static_cast<long>(c.tail.size()), meter.commands.end()),
          c.tail);
    }
    // The unlock is announced once, and the screen is left as it was.
    const std::string unlocking = "Unlocking front panel of Gaussmeter...\n";
    std::size_t first = device.output.find(unlocking);
    EXPECT_EQ(first == std::string::npos, c.tail.empty());
    if (first != std::string::npos && c.on_command != LOCK_OFF) {
      EXPECT_EQ(device.output.find(unlocking, first + 1), std::string::npos);
    }
    EXPECT_NE(device.output.substr(device.output.size() - 5), "<CLS>");
    // The unlock reads its own echo, not the rest of a reply the interrupt cut short.
    if (c.meter_on && !c.tail.empty()) {
      EXPECT_NE(device.output.find("Command sent = LO1\t GM response = LO1\r"), std::string::npos);
    }
  }
}

TEST_F(DemonstrationTest, SecondSignalCutsTheUnlockShort) {
  meter_.answer = [](const std::string& command) {
    set_interrupt(command == LOCK_OFF ? SIGINT : SIGTERM);
    return std::vector<ReplyChar>{};
  };
  device_.typed = {"a", "b"};
  EXPECT_EQ(run(), 143);
  EXPECT_EQ(meter_.commands, (Commands{"LO2", "LO1"}));
  take_interrupt();
}

}  // namespace
}  // namespace gm::serdemo
