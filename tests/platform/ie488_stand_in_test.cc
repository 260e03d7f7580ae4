#include "platform/ie488_stand_in.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace gm {
namespace {

// Records the operations; the meter at 15 answers status 64 and "MO12\r".
class RecordingController : public GpibController {
 public:
  std::vector<std::string> ops;
  std::uint16_t system_controller(int a) override { return op("syscon " + std::to_string(a)); }
  std::uint16_t clear(int a) override { return op("clear " + std::to_string(a)); }
  std::uint16_t remote(int a) override { return op("remote " + std::to_string(a)); }
  std::uint16_t local(int a) override { return op("local " + std::to_string(a)); }
  std::uint16_t serial_poll(int a, std::uint8_t& status) override {
    status = 64;
    return op("poll " + std::to_string(a));
  }
  std::uint16_t trigger(int a) override { return op("trigger " + std::to_string(a)); }
  std::uint16_t output(int a, std::span<const std::uint8_t> data) override {
    return op("output " + std::to_string(a) + " " +
              std::string(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  std::uint16_t enter(int a, std::span<std::uint8_t> buffer, std::size_t& received) override {
    const char reply[] = "MO12\r";
    // The reply is cut to the buffer's size, and its terminating zero is left out, so a large
    // enough buffer gets 5 bytes.
    received = std::min(buffer.size(), sizeof reply - 1);
    std::memcpy(buffer.data(), reply, received);
    return op("enter " + std::to_string(a) + " " + std::to_string(buffer.size()));
  }
  std::string name() const override { return "recording"; }

 private:
  std::uint16_t op(std::string what) {
    ops.push_back(std::move(what));
    return 0;
  }
};

class StandInTest : public ::testing::Test {
 protected:
  // Puts `text` at offset 0 and the data at offset 100 of a 200-byte segment.
  std::uint16_t call(const std::string& text, std::uint8_t io_count, std::uint16_t board = 0,
                     std::uint16_t io_offset = 100) {
    // The text must stay under 100 bytes, or it would run into the data area.
    std::memcpy(segment_, text.data(), text.size());
    command_.set_length(static_cast<std::uint8_t>(text.size()));
    command_.set_offset(0);
    io_.set_length(io_count);
    io_.set_offset(io_offset);
    // Starts nonzero so that a call which never writes the error word cannot pass for success.
    std::uint16_t error = 0xFFFF;
    stand_in_.call(segment_, command_, io_, error, board);
    return error;
  }
  std::uint8_t segment_[200] = {};
  Ie488Descriptor command_, io_;
  RecordingController controller_;
  // Holds on to the controller above, which is declared first and so is built before it.
  Ie488StandIn stand_in_{controller_};
};

TEST_F(StandInTest, CarriesTheTextsOutOnTheController) {
  ASSERT_EQ(call("SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300", 1), 0);
  ASSERT_EQ(call("REMOTE 15", 1), 0);
  // The data goes in before the call, which rewrites only the start of the segment.
  std::memcpy(segment_ + 100, "\x1bMO12\r", 6);
  ASSERT_EQ(call("OUTPUT 15[$%,0,005]", 6), 0);
  ASSERT_EQ(call("TRIGGER 15", 1), 0);
  ASSERT_EQ(call("STATUS 15", 1), 0);
  EXPECT_EQ(io_.length(), 64);  // the status byte comes back in the descriptor
  ASSERT_EQ(call("ENTER 15[$%,0,049]", 50), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(segment_ + 100), 5), "MO12\r");
  // The descriptor went in with room for 50 and comes back with the 5 bytes received.
  EXPECT_EQ(io_.length(), 5);
  ASSERT_EQ(call("LOCAL 15", 1), 0);
  EXPECT_EQ(controller_.ops,
            (std::vector<std::string>{"syscon 3", "remote 15", "output 15 \x1bMO12\r", "trigger 15",
                                      "poll 15", "enter 15 50", "local 15"}));
}

TEST_F(StandInTest, ErrorWords) {
  EXPECT_EQ(call("STATUS 15", 1), kIe488NotController);  // before SYSCON
  EXPECT_EQ(call("SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300", 1, 1), kIe488NoBoard);
  ASSERT_EQ(call("SYSCON MAD=03,CIC=1,NOB=1,BA0=&H300", 1), 0);
  EXPECT_EQ(call("STATUS 15x", 1), kIe488SyntaxError);
  EXPECT_EQ(call("PARPOL", 1), kIe488Unsupported);
  EXPECT_EQ(call("OUTPUT 15[$%,0,005]", 5), kIe488BadDescriptor);          // count disagrees
  // 190 + 50 = 240, past the 200 bytes of the segment.
  EXPECT_EQ(call("ENTER 15[$%,0,049]", 50, 0, 190), kIe488BadDescriptor);  // beyond the segment
  EXPECT_EQ(call("OUTPUT 15[$%,0,255]", 0), kIe488Ok);                     // 256 mod 256 = 0
  // Set by hand because call() puts the command offset back to 0; here the text itself would end
  // at 190 + 20 = 210.
  command_.set_offset(190);
  command_.set_length(20);
  std::uint16_t error = 0;
  stand_in_.call(segment_, command_, io_, error, 0);
  EXPECT_EQ(error, kIe488BadDescriptor);
  // Refused calls leave no trace on the controller. The OUTPUT with a count of 0 does reach it,
  // carrying no data.
  EXPECT_EQ(controller_.ops, (std::vector<std::string>{"syscon 3", "output 15 "}));
}

}  // namespace
}  // namespace gm
