/*
 * Drives the UART register by register, as a polling program would, against a scripted line that
 * records what is sent and counts waits and device reads. Characters are queued with arrive(),
 * either up front or from the on_wait_ hook, which lets the line change while the UART is waiting
 * on it. Loops that wait for a status bit or a reply have a poll limit, so a bit that never shows
 * up fails the test instead of hanging it.
 */
#include "platform/uart8250.h"

#include "gtest/gtest.h"
#include "tests/platform/scripted_line.h"

namespace gm {
namespace {

using std::chrono::nanoseconds;
using testing::ScriptedLine;

constexpr std::uint8_t kIdle = kLsrThrEmpty | kLsrTxEmpty;  // 0x60

TEST(Uart8250, AbsentUartReadsFFAndIgnoresWrites) {
  Uart8250 uart(nullptr, nanoseconds(1000));
  for (int offset = 0; offset < kUartRegisters; ++offset) EXPECT_EQ(uart.read(offset), 0xFF);
  // With no line behind it the write has nowhere to go; the status register must still read 0xFF
  // afterwards.
  uart.write(kUartThr, 'A');
  EXPECT_EQ(uart.read(kUartLsr), 0xFF);
}

TEST(Uart8250, ErrorBitsBelongToTheWaitingCharacter) {
  ScriptedLine line;
  Uart8250 uart(&line, nanoseconds(1000));
  // All three characters are queued before the first read, so each error has to travel with its
  // own character: B reads as 0x69 and C as 0x67, with nothing left of B's framing error.
  line.arrive('A');
  line.arrive('B', kLsrFraming);
  line.arrive('C', kLsrOverrun | kLsrParity);
  const struct {
    std::uint8_t status;
    std::uint8_t value;
  } expected[] = {
      {kIdle | kLsrDataReady, 'A'},
      {kIdle | kLsrDataReady | kLsrFraming, 'B'},
      {kIdle | kLsrDataReady | kLsrOverrun | kLsrParity, 'C'},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(uart.read(kUartLsr), e.status);
    EXPECT_EQ(uart.read(kUartLsr), e.status) << "a second status read keeps the character";
    EXPECT_EQ(uart.read(kUartRbr), e.value);
  }
  EXPECT_EQ(uart.read(kUartLsr), kIdle);
  EXPECT_EQ(uart.read(kUartRbr), 'C') << "an empty receive buffer reads its last character";
}

TEST(Uart8250, SendsThroughTheHoldingRegisterAndShowsABusyTransmitter) {
  ScriptedLine line;
  Uart8250 uart(&line, nanoseconds(1000));
  uart.write(kUartThr, 'T');
  uart.write(kUartThr, 0x0D);
  EXPECT_EQ(line.sent_, "T\r");
  line.tx_empty_ = false;
  EXPECT_EQ(uart.read(kUartLsr), 0x00);
  line.arrive('x');
  EXPECT_EQ(uart.read(kUartLsr), kLsrDataReady) << "data ready while the transmitter is busy";
}

TEST(Uart8250, OtherRegistersReadZero) {
  ScriptedLine line;
  Uart8250 uart(&line, nanoseconds(1000));
  // Offsets 0 and 5 are left out because they are the data and line status registers. A value
  // written to the others does not stick and sends nothing.
  for (int offset : {1, 2, 3, 4, 6, 7}) {
    uart.write(offset, 0x80);
    EXPECT_EQ(uart.read(offset), 0) << offset;
  }
  EXPECT_TRUE(line.sent_.empty());
}

// Each wait of the scripted line sleeps all it is asked (1 ms at first,
// then longer), so with a poll period of 1 us one wait pays for a thousand
// empty polls or more.
TEST(Uart8250, EmptyPollsSleepInRunsNotOneByOne) {
  ScriptedLine line;
  Uart8250 uart(&line, nanoseconds(1000));
  // 20,000 polls of 1 us stand for 20 ms, which waits of 1 ms or more cover in at most 20; the
  // limit of 25 leaves some room.
  for (int i = 0; i < 20'000; ++i) ASSERT_EQ(uart.read(kUartLsr), kIdle);
  EXPECT_GE(line.input_waits_, 1);
  EXPECT_LE(line.input_waits_, 25);
  EXPECT_EQ(line.transmitter_waits_, 0);
}

TEST(Uart8250, FirstStatusReadAfterAnotherRegisterDoesNotSleep) {
  ScriptedLine line;
  Uart8250 uart(&line, nanoseconds(1000));
  for (int i = 0; i < 50; ++i) {
    uart.write(kUartThr, 'A');  // the transmit gate of a program sending a command
    ASSERT_EQ(uart.read(kUartLsr), kIdle);
  }
  line.arrive('R');
  uart.read(kUartRbr);
  EXPECT_EQ(uart.read(kUartLsr), kIdle);
  EXPECT_EQ(line.input_waits_, 0);
}

// caldump's exchange: the transmit gate before each byte, then status and
// receive buffer until CR. The command goes to the line in one go when the
// program starts polling, and one wait brings the reply in.
TEST(Uart8250, CommandLeavesInOneGoAndTheDeviceIsAskedOnlyWhilePolling) {
  ScriptedLine line;
  line.holds_ = true;
  Uart8250 uart(&line, nanoseconds(1000));
  // The reply is queued only inside a wait and only after the whole command has reached the line,
  // so bytes held back for good would leave the loop below without a reply.
  line.on_wait_ = [](ScriptedLine& l) {
    if (l.sent_ == "\x1BTEST\r" && l.incoming_.empty()) {
      for (char c : std::string("TEST\r")) l.arrive(static_cast<std::uint8_t>(c));
    }
  };
  ASSERT_EQ(uart.read(kUartLsr), kIdle);  // the program's first look asks the device
  uart.write(kUartThr, 0x1B);
  const int reads_before = line.device_reads_;
  for (char c : std::string("TEST\r")) {
    ASSERT_EQ(uart.read(kUartLsr), kIdle);
    uart.write(kUartThr, static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(line.sent_, "") << "held while the program feeds the transmitter";
  EXPECT_EQ(line.device_reads_, reads_before);
  std::string reply;
  for (int polls = 0; reply.size() < 5 && polls < 100'000; ++polls) {
    // The mask takes in the error bits next to data ready, so a damaged character would be read as
    // well.
    if (uart.read(kUartLsr) & 0x0F) reply += static_cast<char>(uart.read(kUartRbr));
  }
  EXPECT_EQ(reply, "TEST\r");
  EXPECT_EQ(line.sent_, "\x1BTEST\r");
  EXPECT_EQ(line.input_waits_, 1) << "one kernel wait brought the reply in";
  EXPECT_EQ(line.device_reads_, reads_before) << "and nothing else asked the device";
}

TEST(Uart8250, CharacterArrivingDuringASleepIsSeenByThatPoll) {
  ScriptedLine line;
  Uart8250 uart(&line, nanoseconds(1000));
  line.on_wait_ = [](ScriptedLine& l) {
    if (l.input_waits_ == 2) l.arrive('Q');
  };
  int polls = 0;
  while (!(uart.read(kUartLsr) & kLsrDataReady)) ASSERT_LT(++polls, 100'000);
  EXPECT_EQ(line.input_waits_, 2);
  EXPECT_EQ(uart.read(kUartRbr), 'Q');
}

TEST(Uart8250, BusyTransmitterWaitsOnTheTransmitter) {
  ScriptedLine line;
  line.tx_empty_ = false;
  Uart8250 uart(&line, nanoseconds(1000));
  // The transmitter empties only inside the third transmitter wait; waiting for input instead
  // would never end the loop.
  line.on_wait_ = [](ScriptedLine& l) {
    if (l.transmitter_waits_ == 3) l.tx_empty_ = true;
  };
  int polls = 0;
  while (!(uart.read(kUartLsr) & kLsrTxEmpty)) ASSERT_LT(++polls, 100'000);
  EXPECT_EQ(line.transmitter_waits_, 3);
  EXPECT_EQ(line.input_waits_, 0);
}

}  // namespace
}  // namespace gm
