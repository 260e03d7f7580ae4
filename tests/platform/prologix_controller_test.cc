/*
 * Drives a PrologixController against an in-memory adapter and checks the command lines it sends
 * and the results it makes of the answers. Sent bytes gather into a line; the unprotected LF that
 * ends it stores the line and queues whatever `answer` returns, which the controller then takes
 * through receive. Tests swap `answer` or set lost_ to stage silence, odd replies or a vanished
 * device, and measure waits on the simulated clock.
 */
#include "platform/prologix_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "platform/ie488_firmware.h"
#include "platform/prologix_protocol.h"
#include "tests/support/simulated_clock.h"

namespace gm {
namespace {

// The adapter's side of the stream: keeps every line the host sent (raw,
// escapes included) and answers lines through `answer`.
class FakeAdapter : public SerialLine {
 public:
  std::vector<std::string> lines;
  // By default only ++ver gets a reply, which open() needs in order to succeed; other lines meet
  // silence.
  std::function<std::string(const std::string& line)> answer = [](const std::string& line) {
    return line == "++ver" ? std::string("fake ++ adapter 1.0\r\n") : std::string();
  };
  std::optional<OsError> lost_;

  void set_format(const LineFormat&) override {}
  std::optional<ReceivedChar> receive() override {
    if (incoming_.empty()) return std::nullopt;
    ReceivedChar c{incoming_.front(), 0};
    incoming_.pop_front();
    return c;
  }
  // Returns at once and moves no clock; the waits the tests check are read from clock_.
  void wait_for_input(std::chrono::nanoseconds) override {}
  bool transmitter_empty() override { return true; }
  void send(std::uint8_t value) override {
    // A lost device takes no bytes, so no line completes and `answer` isn't called.
    if (lost_) return;
    // An ESC protects the next byte; an unprotected LF ends the line.
    if (value == '\n' && !escaped_) {
      lines.push_back(partial_);
      for (char c : answer(partial_)) incoming_.push_back(static_cast<std::uint8_t>(c));
      partial_.clear();
      return;
    }
    // An ESC protects the next byte only when it isn't protected itself: after ESC ESC the flag is
    // clear again and a following LF ends the line, while in ESC LF the LF is kept as data.
    escaped_ = value == 0x1B && !escaped_;
    partial_ += static_cast<char>(value);
  }
  std::optional<OsError> lost() const override { return lost_; }
  std::string name() const override { return "fake"; }

 private:
  std::deque<std::uint8_t> incoming_;
  std::string partial_;
  bool escaped_ = false;
};

class PrologixTest : public ::testing::Test {
 protected:
  PrologixTest() {
    auto line = std::make_unique<FakeAdapter>();
    // Taken before the move, which leaves `line` null. Ownership goes to the controller, so this
    // pointer is good only while the controller keeps its line.
    adapter_ = line.get();
    controller_ = std::make_unique<PrologixController>(
        std::move(line), "prologix:fake", clock_,
        PrologixTimeouts{std::chrono::milliseconds(1), std::chrono::milliseconds(20)});
  }
  SimulatedClock clock_;
  FakeAdapter* adapter_;
  std::unique_ptr<PrologixController> controller_;
};

TEST_F(PrologixTest, OpenSetsTheAdapterUpAndNeedsAnAnswer) {
  ASSERT_EQ(controller_->open(), std::nullopt);
  // The first line is empty because a bare LF goes out ahead of the first command. The fixture's 1
  // ms read time-out shows up as ++read_tmo_ms 1.
  EXPECT_EQ(adapter_->lines,
            (std::vector<std::string>{"", "++mode 1", "++auto 0", "++eos 3", "++eoi 1",
                                      "++eot_enable 0", "++read_tmo_ms 1", "++ver"}));
  // The CR LF that ended the answer is not part of the version.
  EXPECT_EQ(controller_->version(), "fake ++ adapter 1.0");

  adapter_->answer = [](const std::string&) { return std::string(); };
  std::optional<PrologixOpenFailure> silent = controller_->open();
  ASSERT_TRUE(silent);
  EXPECT_FALSE(silent->lost);
  EXPECT_EQ(silent->waited, std::chrono::milliseconds(20)) << "the answer time-out it was given";
}

TEST_F(PrologixTest, BusOperationsBecomeAdapterCommands) {
  adapter_->answer = [](const std::string& line) -> std::string {
    if (line == "++spoll 15") return "64\r\n";
    if (line == "++read 13") return "MO12\r";
    return "";
  };
  const std::uint8_t framed[] = {0x1B, 'M', 'O', '+', '\n', '\r'};
  std::uint8_t status = 0;
  std::uint8_t buffer[50];
  std::size_t received = 0;
  EXPECT_EQ(controller_->system_controller(3), 0);
  EXPECT_EQ(controller_->remote(15), 0);
  EXPECT_EQ(controller_->output(15, framed), 0);
  EXPECT_EQ(controller_->trigger(15), 0);
  EXPECT_EQ(controller_->serial_poll(15, status), 0);
  EXPECT_EQ(status, 64);
  EXPECT_EQ(controller_->enter(15, buffer, received), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "MO12\r");
  EXPECT_EQ(controller_->local(15), 0);
  // ++addr 15 goes out once, as the later calls use the same address. In the data line ESC, +, LF
  // and CR each get an ESC in front, and ++read 13 names CR as the character that ends the reply.
  EXPECT_EQ(adapter_->lines, (std::vector<std::string>{"++mode 1", "++ifc", "++addr 15", "++llo",
                                                       "\x1b\x1bMO\x1b+\x1b\n\x1b\r", "++trg",
                                                       "++spoll 15", "++read 13", "++loc"}));
}

TEST_F(PrologixTest, FailuresBecomeErrorWords) {
  std::uint8_t status = 0;
  std::uint8_t buffer[50];
  std::size_t received = 0;
  // Silence: a poll waits the 20 ms an answer may take, a read the
  // adapter's 1 ms read time-out on top.
  MonotonicClock::TimePoint asked = clock_.now();
  EXPECT_EQ(controller_->serial_poll(15, status), kIe488AdapterTimeout);
  EXPECT_EQ(clock_.now() - asked, std::chrono::milliseconds(20));
  asked = clock_.now();
  EXPECT_EQ(controller_->enter(15, buffer, received), kIe488AdapterTimeout);
  EXPECT_EQ(clock_.now() - asked, std::chrono::milliseconds(21));
  // An answer that is no status byte.
  adapter_->answer = [](const std::string&) { return std::string("Unrecognized command\r\n"); };
  EXPECT_EQ(controller_->serial_poll(15, status), kIe488AdapterProtocol);
  // A reply cut short before its CR is handed over as it came.
  adapter_->answer = [](const std::string&) { return std::string("MO1"); };
  EXPECT_EQ(controller_->enter(15, buffer, received), kIe488Ok);
  EXPECT_EQ(received, 3u);
  // The device gone.
  adapter_->lost_ = OsError{"read /dev/ttyUSB0", 5, {}};
  EXPECT_EQ(controller_->serial_poll(15, status), kIe488AdapterLost);
  EXPECT_EQ(controller_->trigger(15), kIe488AdapterLost);
  EXPECT_EQ(controller_->enter(15, buffer, received), kIe488AdapterLost);
}

TEST(PrologixProtocol, PollAnswers) {
  EXPECT_EQ(parse_serial_poll_answer("0"), 0);
  EXPECT_EQ(parse_serial_poll_answer("255"), 255);
  // 256 is one more than a status byte can hold; signs, inner spaces and hex are refused as well.
  for (const char* bad : {"", "256", "-1", "6 4", "0x40", "1000"}) {
    EXPECT_EQ(parse_serial_poll_answer(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace gm
