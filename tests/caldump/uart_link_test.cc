#include "caldump/uart_link.h"

#include <gtest/gtest.h>

#include "platform/interrupts.h"
#include "tests/caldump/rig.h"
#include "tests/support/pending_interrupt.h"

namespace gm::caldump {
namespace {

std::string response(const Caldump& cd) { return std::string(cd.GM_response, cd.inlen); }

TEST(UartLink, WholeEchoAcceptedAtOnce) {
  Rig rig;
  auto cd = rig.make();
  EXPECT_EQ(GM_setup(*cd, "TEST", 1), 0);
  EXPECT_EQ(rig.meter.raw_sent, "\x1BTEST\r");
  EXPECT_EQ(cd->outlen, 5);
  EXPECT_EQ(cd->inlen, 5);
  EXPECT_STREQ(cd->GM_response, "TEST\r");
  ASSERT_EQ(rig.trace.entries.size(), 1u);
  EXPECT_TRUE(rig.trace.entries[0].accepted);
}

TEST(UartLink, RepliesJudgedByLengthPrefixAndLineErrors) {
  const struct {
    const char* command;
    std::uint8_t compare;
    std::string reply;
    std::uint8_t result;
    std::size_t exchanges;
  } cases[] = {
      {"TEST", 1, "TESTX\r", 1, 10},     // one character too many
      {"TEST", 1, "TEXT\r", 1, 10},      // whole echo differs
      {"TESX", 0, "TESQ\r", 0, 1},       // only the first three are compared
      {"TESX", 0, "TEQX\r", 1, 10},      // third character differs
      {"$*ST10", 0, "$*SZZZ\r", 1, 10},  // STATUS must echo its channel and carry flags
      {"TEST", 1, "TESTT", 0, 1},        // no CR, but the length and start match
      {"TEST", 1, "\nTEST\r", 1, 10},    // a stray character ahead of the echo
      {"", 0, "\r", 1, 10},              // strncmp meets the CR, not a NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Rig rig;
    rig.meter.handler = [&](const std::string&) { return c.reply; };
    auto cd = rig.make();
    EXPECT_EQ(GM_setup(*cd, c.command, c.compare), c.result);
    EXPECT_EQ(rig.meter.commands.size(), c.exchanges);
    EXPECT_EQ(rig.trace.entries.size(), c.exchanges);
  }
}

TEST(UartLink, FramingErrorEndsReplyAsCr) {
  Rig rig;
  rig.meter.reply_errors = {{2, 0x08}};
  auto cd = rig.make();
  EXPECT_FALSE(GM_attempt(*cd, "TEST", 1));
  EXPECT_EQ(response(*cd), "TE\r");
  EXPECT_EQ(cd->inlen, 3);
  EXPECT_EQ(cd->comm_error, 0x09);  // data ready and framing error
  // The rest of that reply is not discarded: the next exchange starts with it.
  EXPECT_FALSE(GM_attempt(*cd, "TEST", 1));
  EXPECT_EQ(response(*cd), "T\r");
}

// The closing CR itself arrives with a line error: the reply has its full
// length and echo, but the character may have been another one, so it is
// asked again.
TEST(UartLink, LineErrorOnTheClosingCrIsAskedAgain) {
  for (int error : {0x02, 0x04, 0x08}) {  // overrun, parity, framing
    SCOPED_TRACE(error);
    Rig rig;
    int replies = 0;
    rig.meter.reply_errors = {
        {12, static_cast<std::uint8_t>(error)}};  // "$*ER11056123" is 12 characters, then the CR
    rig.meter.handler = [&](const std::string& command) {
      if (++replies == 2) rig.meter.reply_errors.clear();
      return command.substr(0, 9) + "123\r";
    };
    auto cd = rig.make();
    EXPECT_EQ(GM_setup(*cd, "$*ER11056000", 0), 0);
    ASSERT_EQ(rig.trace.entries.size(), 2u);
    EXPECT_EQ(rig.trace.entries[0].reply, "$*ER11056123\r");
    EXPECT_FALSE(rig.trace.entries[0].accepted);
    EXPECT_TRUE(rig.trace.entries[1].accepted);
  }
}

TEST(UartLink, SilenceTimesOutAfterThePollBudget) {
  Rig rig;
  rig.meter.handler = [](const std::string&) { return ""; };
  auto cd = rig.make();
  GM_comm(*cd, "TEST");
  EXPECT_EQ(cd->inlen, 0);
  EXPECT_STREQ(cd->GM_response, "");
  // Six gate polls, then GM_comm's budget of 1,000,000 empty polls.
  EXPECT_EQ(rig.meter.status_reads, 6 + 1'000'000L);
}

TEST(UartLink, LongReplyCutAtEightyCharacters) {
  Rig rig;
  rig.meter.handler = [](const std::string&) { return std::string(100, 'A') + "\r"; };
  auto cd = rig.make();
  GM_comm(*cd, "TEST");
  EXPECT_EQ(cd->inlen, 80);
  EXPECT_EQ(response(*cd), std::string(79, 'A') + "\r");
  EXPECT_EQ(cd->comm_error, 0x01);
}

TEST(UartLink, EmptyCommandSendsEscAndCr) {
  Rig rig;
  auto cd = rig.make();
  GM_comm(*cd, "");
  EXPECT_EQ(rig.meter.raw_sent, "\x1B\r");
  EXPECT_EQ(cd->outlen, 1);
}

// A port that reads the same status for ever and counts what was sent.
class StuckPort : public PortIo {
 public:
  explicit StuckPort(std::uint8_t status) : status_(status) {}
  std::uint8_t in(std::uint16_t port) override {
    ++reads;
    return port == 0x3FD ? status_ : 0x0D;
  }
  void out(std::uint16_t, std::uint8_t) override { ++writes; }
  std::uint8_t status_;
  long reads = 0;
  int writes = 0;
};

TEST(UartLink, TransmitGateIsAMagnitudeTestWithABound) {
  const struct {
    std::uint8_t status;
    int writes;
  } cases[] = {
      {0x40, 6},  // transmitter empty
      {0x80, 6},  // bit 7 alone opens it too
      {0x3F, 0},  // never opens: the exchange ends like a time-out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.status});
    Rig rig;
    StuckPort port(c.status);
    Caldump cd(Rig::quiet(), {port, rig.bios, nullptr, rig.clock, rig.trace, rig.files, "stuck"});
    GM_comm(cd, "TEST");
    EXPECT_EQ(port.writes, c.writes);
    EXPECT_EQ(cd.outlen, 5);
    if (c.writes == 0) {
      EXPECT_EQ(cd.inlen, 0);
      EXPECT_EQ(port.reads, 1'000'000L);  // the transmit gate's bound
    }
  }
}

TEST(UartLink, AbsentUartFailsEveryExchange) {
  Rig rig;
  StuckPort port(0xFF);
  Caldump cd(Rig::quiet(), {port, rig.bios, nullptr, rig.clock, rig.trace, rig.files, "none"});
  EXPECT_EQ(GM_setup(cd, "TEST", 1), 1);
  EXPECT_EQ(port.writes, 60);
  EXPECT_EQ(cd.inlen, 1);
  EXPECT_EQ(cd.comm_error, 0x0F);
}

TEST(UartLink, PendingInterruptStopsTheExchange) {
  gm::testing::InterruptFlagReset reset;
  Rig rig;
  rig.meter.handler = [](const std::string&) {
    set_interrupt(SIGINT);
    return "";
  };
  auto cd = rig.make();
  try {
    GM_setup(*cd, "TEST", 1);
    ADD_FAILURE() << "no interrupt";
  } catch (const Interrupted& interrupted) {
    EXPECT_EQ(interrupted.signal_number, SIGINT);
  }
  EXPECT_EQ(take_interrupt(), SIGINT);
  EXPECT_EQ(rig.meter.commands.size(), 1u);
}

}  // namespace
}  // namespace gm::caldump
