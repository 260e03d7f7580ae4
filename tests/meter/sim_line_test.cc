/*
 * Exercises a serial line with a simulated meter at its far end: characters go in through send, or
 * through send_later when they may be held, and replies come back through receive with their error
 * bits. The tests vary the line format, the pacing and the reply faults. Most read through
 * collect, whose quiet time has to be longer than the delay under test.
 */
#include "meter/sim_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "hosts/host_clock.h"
#include "platform/interrupts.h"
#include "tests/support/pending_interrupt.h"

namespace gm::meter {
namespace {

using gm::testing::PendingInterrupt;
using std::chrono::milliseconds;

// The sample meter, each of whose replies is due `delay` after its command.
std::unique_ptr<SimLine> slow_line(milliseconds delay) {
  FaultPlan plan;
  ReplyFaultRule slow;
  slow.kind = ReplyFault::kSlow;
  slow.delay = delay;
  plan.replies = {slow};
  return make_sim_line(host_clock(), builtin_sample_instrument(), plan);
}

void send_command(SerialLine& line, const std::string& command) {
  // The loop runs over a std::string, so no terminating NUL is sent: "TEST" goes out as six
  // characters, ESC to CR.
  for (char c : "\x1b" + command + "\r") line.send(static_cast<std::uint8_t>(c));
}

// What the line delivers up to a CR, or until `quiet` passes without a character.
std::vector<ReceivedChar> collect(SerialLine& line, milliseconds quiet = milliseconds(50)) {
  std::vector<ReceivedChar> got;
  // Takes what is already there and waits only when the line is empty. A wait may end without a
  // character, so the second receive decides whether to go on. The quiet time starts anew for each
  // character and does not limit the whole reply; the CR is part of the result.
  for (;;) {
    auto c = line.receive();
    if (!c) {
      line.wait_for_input(quiet);
      c = line.receive();
      if (!c) return got;
    }
    got.push_back(*c);
    if (c->value == '\r') return got;
  }
}

std::string text(const std::vector<ReceivedChar>& chars) {
  std::string s;
  for (const ReceivedChar& c : chars) s += static_cast<char>(c.value);
  return s;
}

TEST(SimLine, AnswersAtOnceWithoutPacing) {
  auto line = make_sim_line(host_clock(), builtin_sample_instrument());
  EXPECT_TRUE(line->transmitter_empty());
  send_command(*line, "TEST");
  // Read without any wait, so the whole reply must be there once the CR is sent; a gap would end
  // the loop early.
  std::string reply;
  while (auto c = line->receive()) reply += static_cast<char>(c->value);
  EXPECT_EQ(reply, "TEST\r");
  EXPECT_EQ(line->name(), "sim");
  EXPECT_FALSE(line->lost());
  EXPECT_EQ(line->meter().count_of("TEST"), 1u);
}

void send_held(SerialLine& line, const std::string& command) {
  for (char c : "\x1b" + command + "\r") line.send_later(static_cast<std::uint8_t>(c));
}

TEST(SimLine, HeldCommandReachesTheMeterWhenFlushedOrRead) {
  auto line = make_sim_line(host_clock(), builtin_sample_instrument());
  send_held(*line, "TEST");
  // Unlike receive, receive_buffered must not hand the held characters over, so the count below is
  // still 0.
  EXPECT_FALSE(line->receive_buffered());
  EXPECT_EQ(line->meter().count_of("TEST"), 0u) << "still held";
  line->flush();
  EXPECT_EQ(text(collect(*line)), "TEST\r");
  send_held(*line, "LO2");
  EXPECT_EQ(text(collect(*line)), "LO2\r") << "a read hands over what is held";
}

// A burst held and flushed still keeps a slow reply's delay, from the flush on.
TEST(SimLine, HeldCommandKeepsASlowReplysDelay) {
  auto line = slow_line(milliseconds(300));
  send_held(*line, "TEST");
  line->flush();
  EXPECT_FALSE(line->receive()) << "not due at once";
  // The default quiet time of 50 ms would give up before the 300 ms delay is over.
  EXPECT_EQ(text(collect(*line, milliseconds(2000))), "TEST\r");
}

TEST(SimLine, FormatOfItsOwnGarblesAnotherFormat) {
  Instrument instrument = builtin_sample_instrument();
  // With a line_format the meter keeps to that format instead of following set_format. The first
  // format below differs in speed, the second in data bits and parity, the third in parity alone.
  instrument.line_format = LineFormat{9600, 8, Parity::kNone, 1};
  auto line = make_sim_line(host_clock(), instrument);
  const LineFormat others[] = {
      {4800, 8, Parity::kNone, 1},
      {9600, 7, Parity::kOdd, 1},
      {9600, 8, Parity::kEven, 1},
  };
  for (const LineFormat& other : others) {
    // Speed and data bits in one number: 480008, 960007, 960008.
    SCOPED_TRACE(other.baud * 100 + other.data_bits);
    line->set_format(other);
    send_command(*line, "TEST");
    EXPECT_NE(text(collect(*line)), "TEST\r");
  }
  line->set_format(*instrument.line_format);
  send_command(*line, "TEST");
  EXPECT_EQ(text(collect(*line)), "TEST\r");
  EXPECT_EQ(line->meter().count_of("TEST"), 1u);  // the garbled ones never reached it
}

TEST(SimLine, FollowsWhateverFormatThePcSetsByDefault) {
  auto line = make_sim_line(host_clock(), builtin_sample_instrument());
  line->set_format({1200, 7, Parity::kOdd, 1});
  send_command(*line, "LO2");
  EXPECT_EQ(text(collect(*line)), "LO2\r");
}

TEST(SimLine, SevenBitLineDropsTheEighthBit) {
  FaultPlan plan;
  ReplyFaultRule stray;
  stray.kind = ReplyFault::kStray;
  // 0xC1 without its top bit is 0x41, 'A', which then arrives ahead of the reply.
  stray.character = 0xC1;
  plan.replies = {stray};
  auto line = make_sim_line(host_clock(), builtin_sample_instrument(), plan);
  line->set_format({9600, 7, Parity::kOdd, 1});
  send_command(*line, "LO2");
  EXPECT_EQ(text(collect(*line)), "ALO2\r");
}

TEST(SimLine, LineErrorFaultArrivesWithTheCharacter) {
  FaultPlan plan;
  ReplyFaultRule framing;
  ASSERT_TRUE(parse_reply_fault_kind("framing", &framing));
  // Positions count from 0, so the error lands on the 'S' of "TEST".
  framing.position = 2;
  plan.replies = {framing};
  auto line = make_sim_line(host_clock(), builtin_sample_instrument(), plan);
  send_command(*line, "TEST");
  auto chars = collect(*line);
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_EQ(chars[2].errors, kLsrFraming);
  // An error bit on any of the other four characters would make the combined value nonzero.
  EXPECT_EQ(chars[0].errors | chars[1].errors | chars[3].errors | chars[4].errors, 0);
}

TEST(SimLine, PacedCharactersTakeTheirTimeOnTheLine) {
  Instrument instrument = builtin_sample_instrument();
  instrument.pace = true;
  auto line = make_sim_line(host_clock(), instrument);
  line->set_format({110, 8, Parity::kNone, 1});  // 10 bits: about 91 ms a character
  line->send_later(0x1B);
  EXPECT_FALSE(line->transmitter_empty()) << "a paced byte goes out at once, even when it may wait";
  EXPECT_FALSE(line->receive());
  // The ESC went out above, so only the rest of the frame is sent here.
  for (char c : std::string("LO2\r")) line->send(static_cast<std::uint8_t>(c));
  EXPECT_FALSE(line->receive());  // the reply cannot be there before the command has gone out
  // Five command characters at about 91 ms take some 455 ms before the reply can start, far beyond
  // the default quiet time.
  EXPECT_EQ(text(collect(*line, milliseconds(2000))), "LO2\r");
  EXPECT_TRUE(line->transmitter_empty());
}

// A wait for a slow reply with an interrupt pending returns at once: the
// reply, due 300 ms on, is not there yet. A wait that ignored the flag
// would sleep until the reply is due and find it.
TEST(SimLine, SlowReplyWaitEndsOnInterrupt) {
  auto line = slow_line(milliseconds(300));
  send_command(*line, "TEST");
  {
    // The inner block confines the pending signal to this one wait; still pending, it would also
    // cut short the waits in collect below.
    PendingInterrupt interrupt(SIGINT);
    // The limit of 30 s is far beyond the 300 ms delay, so running out of time cannot be what ends
    // the wait before the reply.
    line->wait_for_input(std::chrono::seconds(30));
    EXPECT_FALSE(line->receive()) << "the wait went on to the reply";
  }
  EXPECT_EQ(text(collect(*line, milliseconds(2000))), "TEST\r") << "the reply still comes";
}

}  // namespace
}  // namespace gm::meter
