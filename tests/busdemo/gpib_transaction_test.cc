/*
 * Runs GM_setup, one command-and-reply exchange with the gaussmeter, against scripted firmware and
 * checks the board commands issued, the console line and the lengths and reply left in the state.
 * Each test loads firmware_ with replies, errors or status words before the call, because the
 * exchange consumes them as it runs, and afterwards reads what firmware_, device_ and clock_
 * recorded. An undisturbed exchange is five board calls, the figure the other tests count against.
 */
#include "busdemo/gpib_transaction.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/gm_commands.h"
#include "tests/busdemo/scripted_busdemo.h"

namespace gm::busdemo {
namespace {

class GmSetupTest : public testing::ScriptedBusdemo {
 protected:
  // Reads the buffer up to its first zero byte, so a match with "MO12" also proves that the CR no
  // longer follows the reply.
  std::string reply_in_buffer() {
    return reinterpret_cast<const char*>(demo_.state().segment.GM_IO_buf);
  }
};

TEST_F(GmSetupTest, OneExchangeInOrder) {
  firmware_.replies = {"MO12\r"};
  demo_.GM_setup(MODE1, 1);
  EXPECT_EQ(firmware_.texts(),
            (std::vector<std::string>{"STATUS 15", "OUTPUT 15[$%,0,005]", "TRIGGER 15", "STATUS 15",
                                      "ENTER 15[$%,0,049]"}));
  EXPECT_EQ(firmware_.outputs, (std::vector<std::string>{"\x1bMO12\r"}));
  EXPECT_EQ(device_.text, "COMMAND SENT WAS [MO12]\t\tGAUSSMETER RESPONSE WAS [MO12]\n");
  // The escape, four letters and CR make 6 bytes, hence index 005 in the OUTPUT text above.
  EXPECT_EQ(demo_.state().outlen, 6);
  EXPECT_EQ(demo_.state().inlen, 6);
  EXPECT_EQ(reply_in_buffer(), "MO12");
}

TEST_F(GmSetupTest, FailedChecksRepeatTheWholeExchange) {
  const struct {
    const char* name;
    const char* command;
    // Selects the acceptance check: in these rows 1 needs the whole echo to match, 0 the first
    // three characters and 2 the length.
    std::uint8_t compare;
    const char* bad_reply;
    const char* shown;
  } cases[] = {
      {"too short, first three agree", "MO12", 1, "MO1\r", "MO1"},
      {"whole echo differs", "MO12", 1, "MO13\r", "MO13"},
      {"no CR at all", "MO12", 1, "MO12", "MO12"},
      {"empty reply", "MO12", 1, "\r", ""},
      {"first three differ", MEASURE1, 0, "ME2+0012.34\r", "ME2+0012.34"},
      {"one too long", MEASURE1, 2, "ME1+00012.34\r", "ME1+00012.34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_.text.clear();
    firmware_.calls.clear();
    std::string good = std::string(c.command) + "\r";
    // The second reply is the command itself, which satisfies all three checks and so ends the
    // repetition.
    firmware_.replies = {c.bad_reply, good};
    demo_.GM_setup(c.command, c.compare);
    EXPECT_EQ(firmware_.calls.size(), 10u);  // two whole exchanges
    std::string sent = std::string("COMMAND SENT WAS [") + c.command + "]\t\t";
    EXPECT_EQ(device_.text, sent + "GAUSSMETER RESPONSE WAS [" + c.shown + "]\n" + sent +
                                "GAUSSMETER RESPONSE WAS [" + c.command + "]\n");
  }
}

TEST_F(GmSetupTest, MeasureAcceptsAnyReadingOfTheRightLength) {
  // Neither check looks at the digits: "ME1" agrees, and the reading has the command's 11
  // characters, which escape and CR bring to 13.
  for (std::uint8_t compare : {std::uint8_t{0}, std::uint8_t{2}}) {
    firmware_.calls.clear();
    firmware_.replies = {"ME1-0003.21\r"};
    demo_.GM_setup(MEASURE1, compare);
    EXPECT_EQ(firmware_.calls.size(), 5u);
    EXPECT_EQ(demo_.state().outlen, 13);
    EXPECT_EQ(demo_.state().inlen, 13);
    EXPECT_EQ(reply_in_buffer(), "ME1-0003.21");
  }
}

TEST_F(GmSetupTest, BoardErrorsFallBetweenTheHalvesOfTheLine) {
  firmware_.replies = {"MO12\r"};
  // Each entry fails one call of that command, which is then issued again. The sent half is
  // already printed when TRIGGER fails, so the report lands behind it. ENTER's 0x0200 is repeated
  // without a report, which leaves a single 250 ms delay.
  firmware_.errors = {{"TRIGGER", 0x0001}, {"ENTER", 0x0200}};
  demo_.GM_setup(MODE1, 1);
  EXPECT_EQ(device_.text,
            "COMMAND SENT WAS [MO12]\t\t"
            "IEEE-488 ERROR - 0001 (See METRABYTE manual)\n"
            "GAUSSMETER RESPONSE WAS [MO12]\n");
  EXPECT_EQ(firmware_.calls.size(), 7u);  // TRIGGER and ENTER each twice
  EXPECT_EQ(clock_.delays, (std::vector<unsigned>{250}));
}

TEST_F(GmSetupTest, StatusWaitsPollUntilExactlyZeroThenSixtyFour) {
  // Busy (64, a reply nobody read; 1) before the command, 65 and 0 after the trigger.
  firmware_.statuses = {64, 1, 0, 65, 0};
  firmware_.replies = {"MO12\r"};
  demo_.GM_setup(MODE1, 1);
  EXPECT_EQ(firmware_.texts(),
            (std::vector<std::string>{"STATUS 15", "STATUS 15", "STATUS 15", "OUTPUT 15[$%,0,005]",
                                      "TRIGGER 15", "STATUS 15", "STATUS 15", "STATUS 15",
                                      "ENTER 15[$%,0,049]"}));
}

}  // namespace
}  // namespace gm::busdemo
