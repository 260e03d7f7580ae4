/*
 * Plays the controller's part on a simulated IEEE 488 bus: output sends a framed command, trigger
 * releases the reply, serial_poll shows 64 once it can be read, and enter fetches it. Every test
 * wraps a new sample meter and runs on the host's clock, so the delay test measures real time.
 * Address 15 answers here; 3, 14 and 16 have no listener.
 */
#include "meter/gpib_sim_bus.h"

#include <gtest/gtest.h>

#include <chrono>

#include "hosts/host_clock.h"
#include "meter/sample_instrument.h"
#include "platform/ie488_firmware.h"

namespace gm::meter {
namespace {

// The span only views the characters, so the text must outlive the call that uses it; string
// literals do.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::unique_ptr<meter::Gaussmeter> sample_meter(meter::FaultPlan faults = {}) {
  return std::make_unique<meter::Gaussmeter>(meter::builtin_sample_instrument(), faults);
}

TEST(GpibSimBus, StatusShowsAReplyOnlyAfterATrigger) {
  GpibSimBus bus(sample_meter(), "sim", host_clock());
  // Starts at 99 so that the 0 expected below must have been written by the poll.
  std::uint8_t status = 99;
  std::uint8_t buffer[50];
  std::size_t received = 0;
  ASSERT_EQ(bus.output(15, bytes("\x1bMO12\r")), 0);
  ASSERT_EQ(bus.serial_poll(15, status), 0);
  EXPECT_EQ(status, 0);  // the reply waits for the trigger
  ASSERT_EQ(bus.trigger(15), 0);
  ASSERT_EQ(bus.serial_poll(15, status), 0);
  EXPECT_EQ(status, 64);
  ASSERT_EQ(bus.enter(15, buffer, received), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "MO12\r");
  ASSERT_EQ(bus.serial_poll(15, status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bus.enter(15, buffer, received), kIe488NotReady);
}

TEST(GpibSimBus, ASlowReplyIsReadyWhenItIsDue) {
  meter::FaultPlan faults;
  meter::ReplyFaultRule slow;
  slow.kind = meter::ReplyFault::kSlow;
  slow.delay = std::chrono::milliseconds(60);
  faults.replies.push_back(slow);
  GpibSimBus bus(sample_meter(faults), "sim", host_clock());
  // Taken before the command goes out: a later start could make a punctual reply look early.
  const auto sent = std::chrono::steady_clock::now();
  bus.output(15, bytes("\x1bPE11\r"));
  bus.trigger(15);
  std::uint8_t status = 0;
  int polls = 0;
  // The cap lets a reply that never comes fail the check below instead of hanging the test.
  while (status != 64 && polls < 1000) {
    bus.serial_poll(15, status);
    ++polls;
  }
  EXPECT_EQ(status, 64);
  // Not before it is due. Time, not a count of polls: on a busy machine one
  // poll's sleep can outlast the whole delay.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, slow.delay);
  EXPECT_LE(polls, 10);  // the polls slept rather than spun
}

TEST(GpibSimBus, RemoteLocalAndAddresses) {
  GpibSimBus bus(sample_meter(), "sim", host_clock());
  std::uint8_t status = 0;
  EXPECT_EQ(bus.remote(15), 0);
  EXPECT_EQ(bus.local(15), 0);
  EXPECT_EQ(bus.remote(14), kIe488NoListener);
  EXPECT_EQ(bus.serial_poll(3, status), kIe488NoListener);
  EXPECT_EQ(bus.output(16, bytes("x")), kIe488NoListener);
}

}  // namespace
}  // namespace gm::meter
