#include "serdemo/serial_link.h"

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

// For tests that need time-outs to happen but do not count their polls.
constexpr std::int32_t kShortBudget = 1000;

class SerialLinkTest : public ::testing::Test {
 protected:
  // The fakes raise the interrupt flag in some tests; each test ends with it down.
  gm::testing::InterruptFlagReset interrupt_reset_;
  testing::ScriptedMeter meter_;
  testing::RecordingDevice device_;
  RecordingClock clock_;
  RecordingTrace trace_;
  Console console_{device_, clock_};
  Serdemo serdemo_{meter_, console_, trace_, "/dev/pts/7"};

  void answer_always(std::vector<ReplyChar> reply) {
    meter_.answer = [reply](const std::string&) { return reply; };
  }
};

TEST_F(SerialLinkTest, WholeEchoTakesOneExchange) {
  answer_always(clean("MO12\r"));
  serdemo_.GM_setup(MODE1, 1);
  EXPECT_EQ(meter_.sent, "\x1bMO12\r");
  EXPECT_EQ(device_.output, "Command sent = MO12\t GM response = MO12\r\n");
  EXPECT_EQ(serdemo_.inlen, 5);
  EXPECT_EQ(serdemo_.outlen, 5);
  EXPECT_EQ(serdemo_.comm_error, 0);
  EXPECT_STREQ(serdemo_.GM_response, "MO12\r");
  ASSERT_EQ(trace_.entries.size(), 1u);
  EXPECT_EQ(trace_.entries[0].reply, "MO12\r");
  EXPECT_TRUE(trace_.entries[0].accepted);
}

// One exchange each: what the link makes of a reply, and what it shows.
TEST_F(SerialLinkTest, RepliesAndTheirDiagnoses) {
  const std::vector<ReplyChar> framing_at_2 = {{'M'}, {'O'}, {'1', 0x0900}, {'2'}, {'\r'}};
  const std::vector<ReplyChar> overrun_parity_at_0 = {{'M', 0x0700}, {'O'}, {'\r'}};
  const struct {
    const char* name;
    const char* command;
    std::uint8_t compare;
    std::vector<ReplyChar> reply;
    bool accepted;
    std::uint16_t inlen, comm_error;
    std::string shown;
  } cases[] = {
      {"query answer", MEASURE1, 0, clean("ME1+0012.34\r"), true, 12, 0,
       "Command sent = ME100000000\t GM response = ME1+0012.34\r\n"},
      {"query one short", MEASURE1, 0, clean("ME1+012.34\r"), false, 11, 0,
       " *** RESPONSE ERROR ***\nCommand sent = ME100000000\t GM response = ME1+012.34\r\n"},
      {"query one long", MEASURE1, 0, clean("ME1+00012.34\r"), false, 13, 0,
       " *** RESPONSE ERROR ***\nCommand sent = ME100000000\t GM response = ME1+00012.34\r\n"},
      {"query wrong start", MEASURE1, 0, clean("MA1+0012.34\r"), false, 12, 0,
       " *** RESPONSE ERROR ***\nCommand sent = ME100000000\t GM response = MA1+0012.34\r\n"},
      {"echo differs past three", MODE1, 1, clean("MO13\r"), false, 5, 0,
       " *** RESPONSE ERROR ***\nCommand sent = MO12\t GM response = MO13\r\n"},
      {"echo compared on three", MODE1, 0, clean("MO13\r"), true, 5, 0,
       "Command sent = MO12\t GM response = MO13\r\n"},
      {"cut short by silence", MODE1, 1, clean("MO"), false, 2, 0,
       " *** RESPONSE ERROR ***\nCommand sent = MO12\t GM response = MO\n"},
      {"silence",
       MODE1,
       1,
       {},
       false,
       0,
       0,
       " *** TIMEOUT ERROR ***\nCommand sent = MO12\t GM response = \n"},
      {"NUL first", MODE1, 1, clean(std::string("\0O12\r", 5)), false, 5, 0,
       " *** TIMEOUT ERROR ***\nCommand sent = MO12\t GM response = \n"},
      {"framing error", MODE1, 1, framing_at_2, false, 3, 0x0900,
       "*** LINE ERROR = 0900 ***\nCommand sent = MO12\t GM response = MO\r\n"},
      {"overrun and parity", MODE1, 1, overrun_parity_at_0, false, 1, 0x0700,
       "*** LINE ERROR = 0700 ***\nCommand sent = MO12\t GM response = \r\n"},
      // The reply as received, through the console: ESC and DEL as their
      // CP437 glyphs (U+2190, U+2302), BEL as the console passes it.
      {"control bytes shown harmless", MEASURE1, 0, clean("ME1\x1b[2J\x07\x7f..\r"), true, 12, 0,
       "Command sent = ME100000000\t GM response = ME1\u2190[2J\a\u2302..\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer_always(c.reply);
    device_.output.clear();
    EXPECT_EQ(serdemo_.exchange_once(c.command, c.compare), c.accepted);
    EXPECT_EQ(serdemo_.inlen, c.inlen);
    EXPECT_EQ(serdemo_.comm_error, c.comm_error);
    EXPECT_EQ(device_.output, c.shown);
  }
}

TEST_F(SerialLinkTest, ReplyWithoutCrIsCutAtTheEightiethCharacter) {
  answer_always(clean(std::string(100, 'M')));
  EXPECT_FALSE(serdemo_.exchange_once(MODE1, 1));
  EXPECT_EQ(serdemo_.inlen, 80);
  EXPECT_EQ(std::string(serdemo_.GM_response), std::string(79, 'M') + "\r");
  // A clean 80th character leaves data ready alone, which is no line error.
  EXPECT_EQ(serdemo_.comm_error, 0x0100);
  EXPECT_EQ(device_.output, " *** RESPONSE ERROR ***\nCommand sent = MO12\t GM response = " +
                                std::string(79, 'M') + "\r\n");
}

// The budget of 2,000,000 empty polls counts them in a row and starts again
// at every character: a gap of one poll less is waited out, a gap of the
// whole budget is not.
TEST_F(SerialLinkTest, PollBudgetRestartsAtEveryCharacter) {
  const long kLongest = 2'000'000 - 1;
  answer_always(
      {{'M', 0x0100, kLongest}, {'O', 0x0100, kLongest}, {'1'}, {'2'}, {'\r', 0x0100, kLongest}});
  EXPECT_TRUE(serdemo_.exchange_once(MODE1, 1));

  answer_always({{'M'}, {'O', 0x0100, 2'000'000}, {'1'}, {'2'}, {'\r'}});
  EXPECT_FALSE(serdemo_.exchange_once(MODE1, 1));
  EXPECT_STREQ(serdemo_.GM_response, "M");
}

TEST_F(SerialLinkTest, TenFailedExchangesEndWithMessageAndTone) {
  Serdemo serdemo(meter_, console_, trace_, "/dev/pts/7", kShortBudget);
  serdemo.GM_setup(LOCK_ON, 1);
  EXPECT_EQ(meter_.commands, std::vector<std::string>(10, "LO2"));
  std::string one = " *** TIMEOUT ERROR ***\nCommand sent = LO2\t GM response = \n";
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += one;
  EXPECT_EQ(device_.output, expected + "Gaussmeter communications failure !\n");
  EXPECT_EQ(device_.bells, 1);
  EXPECT_EQ(clock_.delays, std::vector<unsigned>{500});
  EXPECT_EQ(trace_.entries.size(), 10u);
  EXPECT_EQ(serdemo.inlen, 0);
}

TEST_F(SerialLinkTest, RetriesUntilTheReplyChecks) {
  int exchanges = 0;
  meter_.answer = [&](const std::string&) { return clean(++exchanges < 3 ? "LO\r" : "LO2\r"); };
  serdemo_.GM_setup(LOCK_ON, 1);
  EXPECT_EQ(meter_.commands.size(), 3u);
  EXPECT_EQ(device_.bells, 0);
  EXPECT_TRUE(clock_.delays.empty());
  EXPECT_FALSE(trace_.entries[1].accepted);
  EXPECT_TRUE(trace_.entries[2].accepted);
}

TEST_F(SerialLinkTest, EachCharacterWaitsForAnEmptyTransmitter) {
  meter_.busy_polls_after_send = 3;  // the fake fails any send into a busy transmitter
  answer_always(clean("DI1222\r"));
  serdemo_.GM_setup(DISPLAY1, 1);
  EXPECT_EQ(meter_.sent,
            "\x1b"
            "DI1222\r");
}

TEST_F(SerialLinkTest, TransmitterThatNeverEmptiesEndsInTimeouts) {
  meter_.busy_polls_after_send = -1;
  answer_always(clean("LO1\r"));
  Serdemo serdemo(meter_, console_, trace_, "/dev/pts/7", kShortBudget);
  serdemo.GM_setup(LOCK_OFF, 1);
  // Only the first ESC goes out; every exchange then times out.
  EXPECT_EQ(meter_.sent, "\x1b");
  EXPECT_EQ(trace_.entries.size(), 10u);
  EXPECT_EQ(serdemo.outlen, 4);
  EXPECT_NE(device_.output.find("Gaussmeter communications failure !\n"), std::string::npos);
}

TEST_F(SerialLinkTest, InterruptStopsTheExchangeAtTheNextPoll) {
  meter_.answer = [](const std::string&) {
    set_interrupt(SIGINT);
    return clean("LO2\r");
  };
  EXPECT_THROW(serdemo_.GM_setup(LOCK_ON, 1), Interrupted);
  EXPECT_EQ(take_interrupt(), SIGINT);
  EXPECT_EQ(meter_.commands.size(), 1u);
  EXPECT_EQ(device_.output, "");
  ASSERT_EQ(trace_.entries.size(), 1u);
  EXPECT_FALSE(trace_.entries[0].accepted);
}

}  // namespace
}  // namespace gm::serdemo

namespace gm::serdemo {
namespace {

// What an interrupted exchange left on the line, the part still coming
// included, is dropped; the quiet stretch it waits for restarts with
// every character.
TEST_F(SerialLinkTest, DiscardInputDropsTheRestOfAReply) {
  meter_.answer = [](const std::string&) {
    return std::vector<ReplyChar>{{'M'}, {'E', 0x0100, 30}, {'1', 0x0100, 30}, {'\r'}};
  };
  bool drained = false;
  meter_.on_reply_taken = [&](const std::string&) { drained = true; };
  serdemo_.GM_tx(MEASURE1);
  serdemo_.discard_input(20);  // shorter than the gaps: gives up after 'M'
  EXPECT_FALSE(drained);
  serdemo_.discard_input(40);
  EXPECT_TRUE(drained);
  EXPECT_EQ(device_.output, "");
}

// A line that never goes quiet (a device that babbles) must not hold the
// drain: it ends after one reply's poll budget. The line raises an
// interrupt far beyond that, so a drain without an end fails rather
// than hangs.
TEST_F(SerialLinkTest, DiscardInputEndsOnALineThatNeverGoesQuiet) {
  struct BabblingLine : BiosSerial {
    std::uint16_t int14(std::uint8_t service, std::uint16_t, std::uint8_t) override {
      if (service == kBiosComReceive && ++received == 100 * kShortBudget) set_interrupt(SIGINT);
      return service == kBiosComStatus ? 0x6100 : 'x';  // always a character waiting
    }
    long received = 0;
  } line;
  Serdemo serdemo(line, console_, trace_, "/dev/pts/7", kShortBudget);
  EXPECT_NO_THROW(serdemo.discard_input(50));
  EXPECT_LE(line.received, kShortBudget);
}

}  // namespace
}  // namespace gm::serdemo
